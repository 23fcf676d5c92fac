// A catalogue of 10,000 plugins from the stand-in service: fill_plugin_catalogue into a real
// QTreeWidget against the least any fill must do, the same two requests (/sort and the
// catalogue call) over a bare libcurl handle plus one JSON parse of the answer, in the same run.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLabel>
#include <QTreeWidget>
#include <boost/json.hpp>
#include <memory>
#include <string>

#include "app/app_state.hpp"
#include "bare_curl.hpp"
#include "gui/catalogue_panel.hpp"
#include "service/service_calls.hpp"
#include "service/service_settings.hpp"
#include "stand_in_service.hpp"

namespace {

constexpr int kPlugins = 10000;
constexpr const char* kArrangement = "1 15 2 16 9 10 11 12 13 14 15 16 1 2 3 4 5 6 7 8 16 2 15 1";

class EventsUi : public upm::UserInterface {
public:
    using upm::UserInterface::show_message;
    void show_message(const upm::Text& text, upm::MessageIcon, const upm::Reason&) override { last_message = text; }
    void process_events() override { QCoreApplication::processEvents(); }
    upm::Text last_message;
};

std::string catalogue_data() {
    std::string data = R"({"catalogue": [)";
    for (int i = 1; i <= kPlugins; ++i) {
        if (i > 1) data += ",";
        const std::string n = std::to_string(i);
        data += R"({"id": ")" + n + R"(", "pluginName": "插件名称)" + n + R"(", "price": ")" +
                std::to_string(i % 4 == 0 ? 10 : 0) +
                R"(", "author": "星河工作室", "describe": "玩家之间的传送请求与回城点)" + n + R"("})";
    }
    return data + "]}";
}

struct Setting {
    Setting() {
        static int argc = 1;
        static char name[] = "bench_service";
        static char* argv[] = {name, nullptr};
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        // Left alive on purpose: Qt must not be torn down among the static destructors.
        if (!QApplication::instance()) new QApplication(argc, argv);
        service.set_data(catalogue_data());
        account.app_id = "10001";
        account.app_key = "demo0appkey0secret";
        settings.base_url = service.base_url();
        settings.signing_key = "408197";
        settings.arrangement = kArrangement;
    }
    upm::testing::StandInService service;
    upm::service::Account account;
    upm::service::ServiceSettings settings;
};

Setting& setting() {
    static Setting s;
    return s;
}

using upm::bench::bare_post;

void BM_FillPluginCatalogue(benchmark::State& state) {
    auto& s = setting();
    QTreeWidget list;
    QLabel free_count;
    QLabel paid_count;
    upm::gui::set_up_catalogue_list(list);
    list.resize(455, 202);
    list.show();
    EventsUi ui;
    for (auto _ : state) {
        upm::gui::fill_plugin_catalogue(s.account, s.settings, {list, free_count, paid_count}, ui);
        QCoreApplication::processEvents();  // the repaint after the rows went in
        if (list.topLevelItemCount() != kPlugins || !ui.last_message.empty()) state.SkipWithError("short catalogue");
    }
    state.counters["rows"] = list.topLevelItemCount();
}

// The service call alone, into a list of records: what the fill adds on top is the widgets.
void BM_FetchCatalogueOnly(benchmark::State& state) {
    auto& s = setting();
    EventsUi ui;
    std::size_t records = 0;
    for (auto _ : state) {
        std::vector<upm::service::PluginEntry> list;
        upm::service::fetch_plugin_catalogue({s.account, s.settings, ui}, list);
        records = list.size();
        if (records != kPlugins) state.SkipWithError("short catalogue");
    }
    state.counters["rows"] = static_cast<double>(records);
}

// The same two URLs the fill sent, taken from the stand-in's record, so the answer is the
// full signed catalogue.
void BM_BareRequestsAndParse(benchmark::State& state) {
    auto& s = setting();
    s.service.clear_record();
    s.service.set_data(catalogue_data());
    {
        QTreeWidget list;
        QLabel free_count;
        QLabel paid_count;
        EventsUi ui;
        upm::gui::fill_plugin_catalogue(s.account, s.settings, {list, free_count, paid_count}, ui);
    }
    const auto requests = s.service.requests();
    if (requests.size() != 2) {
        state.SkipWithError("no record of the fill");
        return;
    }
    const std::string origin = "http://127.0.0.1:" + std::to_string(s.service.port()) + "/apply/";
    const std::string sort_url = origin + requests[0].endpoint + "?" + requests[0].query;
    const std::string list_url = origin + requests[1].endpoint + "?" + requests[1].query;
    std::size_t elements = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(bare_post(sort_url));
        const auto answer = boost::json::parse(bare_post(list_url));
        elements = answer.at("PluginList").as_array().size();
        if (elements != kPlugins) state.SkipWithError("short catalogue");
    }
    state.counters["rows"] = static_cast<double>(elements);
}

BENCHMARK(BM_FillPluginCatalogue)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_FetchCatalogueOnly)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_BareRequestsAndParse)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
