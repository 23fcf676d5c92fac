// The plugin catalogue answer as the service calls read it: parse, then every field of every
// element through get_text with a path, against a bare Boost.JSON parse of the same bytes.

#include <benchmark/benchmark.h>

#include <boost/json/parse.hpp>
#include <string>

#include "script/json_document.hpp"
#include "text/encoding.hpp"

namespace {

constexpr int kPlugins = 10000;
// Each tail begins by closing the index: "PluginList[" + "7" + "].id" gives PluginList[7].id.
const char* const kFields[] = {"].id", "].pluginName", "].price", "].author", "].describe", "].enable"};

// About 2 MB of UTF-8, Chinese names and descriptions as the service sends them.
const std::string& catalogue_utf8() {
    static const std::string text = [] {
        std::string out = R"({"code":"200","msg":"成功","PluginList":[)";
        for (int i = 0; i < kPlugins; ++i) {
            if (i) out += ',';
            // Prices are strings, "0" for every third plugin: i = 3 gives "0", i = 4 gives "14".
            // enable is a bare boolean, so one of the six fields read back is not a JSON string.
            out += R"({"id":"plugin)" + std::to_string(i) + R"(","pluginName":"自动公告插件)" + std::to_string(i) +
                   R"(","price":")" + std::to_string(i % 3 == 0 ? 0 : 10 + i % 90) + R"(","author":"作者)" +
                   std::to_string(i % 50) +
                   R"(","describe":"定时向服务器内的所有玩家发送公告消息，支持颜色、图标与多条轮播。版本)" +
                   std::to_string(i % 7) + R"(.0，适用于最新的框架。","enable":)" + (i % 2 ? "true" : "false") + "}";
        }
        out += "]}";
        return out;
    }();
    return text;
}

const std::string& catalogue_gbk() {
    // A Chinese character takes two bytes here against three in UTF-8, so the two benchmarks count
    // different byte totals for the same catalogue; compare their times, not their bytes per
    // second.
    static const std::string text = upm::text::utf8_to_gbk(catalogue_utf8());
    return text;
}

void BM_BoostParse(benchmark::State& state) {
    const std::string& text = catalogue_utf8();
    for (auto _ : state) {
        // The tree is built and freed within the iteration, so both costs are timed.
        boost::json::value value = boost::json::parse(text);
        benchmark::DoNotOptimize(value);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_ParseAndReadAllFields(benchmark::State& state) {
    const std::string& text = catalogue_gbk();
    std::string path;
    for (auto _ : state) {
        upm::script::JsonDocument doc;
        bool parsed = doc.parse(text);
        int count = doc.get_count("PluginList");
        std::size_t bytes = 0;
        for (int i = 0; i < count; ++i) {
            for (const char* field : kFields) {
                // path is declared outside the loops so that its buffer is reused over the 60,000
                // lookups of an iteration (10,000 elements, six fields).
                path.assign("PluginList[").append(std::to_string(i)).append(field);
                bytes += doc.get_text(path).size();
            }
        }
        // Without a visible use of the results the optimizer could drop work that is meant to be
        // measured.
        benchmark::DoNotOptimize(parsed);
        benchmark::DoNotOptimize(bytes);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

}  // namespace

BENCHMARK(BM_BoostParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseAndReadAllFields)->Unit(benchmark::kMillisecond);
