// RegexMatcher against a bare PCRE2 loop doing the least the same job needs: the subject converted
// from code page 936 to UTF-8, the pattern compiled, every match found and its groups read.
//   - the page head searched for its declared character set, as the response processing does;
//   - 1 MB of mixed Chinese and ASCII lines, every address with its two groups, then replaced;
//   - 1 MB of lines of key=value pairs, a repeated group holding two groups, where the matcher
//     also marks each iteration to give ECMAScript's captures (PCRE2's own are the bare loop's).

#define PCRE2_CODE_UNIT_WIDTH 8
#include <benchmark/benchmark.h>
#include <pcre2.h>

#include <cstdint>
#include <string>

#include "script/regex_matcher.hpp"
#include "text/encoding.hpp"

namespace {

// The dot does not cross a line end, so the charset must stand on the same line as its <meta. The
// optional non-word character skips an opening quote; in charset=gbk there is none and group 1 is
// "gbk".
constexpr const char* kCharsetPattern = "<meta.+?charset=[^\\w]?([-\\w]+)";
// Without PCRE2_UCP, \w is ASCII only in the bare loop, so group 1 starts at "author" and not in
// the Chinese text before it.
constexpr const char* kAddressPattern = "(\\w+)@(\\w+)";
// The line end stops the repetition, so each line of pair_lines is one match. PCRE2 keeps the
// groups of the last round: "key7" and its value.
constexpr const char* kPairsPattern = "(?:(\\w+)=(\\w*);)+";

// The first 1024 bytes of a page as the response processing hands them over.
const std::string& page_head() {
    static const std::string text = [] {
        // Converted before the cut, so the 1024 below counts code page 936 bytes. The cut falls in
        // the ASCII padding and cannot split a two-byte character.
        std::string out = upm::text::utf8_to_gbk(
            "<!DOCTYPE html>\r\n<html lang=\"zh-CN\">\r\n<head>\r\n<title>插件中心 - 服务器插件下载与管理</title>\r\n"
            "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\r\n"
            "<meta name=\"keywords\" content=\"插件,服务器,管理,下载,框架,模组,地图,公告\">\r\n"
            "<meta name=\"description\" content=\"为服务器提供插件的安装、卸载与更新，支持会员与免费插件。\">\r\n"
            "<link rel=\"stylesheet\" href=\"/static/css/site.min.css?v=20240101\">\r\n"
            "<script src=\"/static/js/jquery.min.js\"></script>\r\n<script src=\"/static/js/site.min.js\"></script>\r\n"
            "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gbk\">\r\n");
        while (out.size() < 1024) out += "<!-- padding -->\r\n";
        return out.substr(0, 1024);
    }();
    return text;
}

// About 1 MB: lines of Chinese text with a mail address each.
const std::string& address_lines() {
    static const std::string text = [] {
        std::string out;
        for (int i = 0; out.size() < 1'000'000; ++i)
            out += upm::text::utf8_to_gbk("第" + std::to_string(i) + "位作者的联系方式：author" + std::to_string(i % 97) +
                                          "@host" + std::to_string(i % 13) + "，欢迎来信。\r\n");
        return out;
    }();
    return text;
}

// About 1 MB: lines of eight key=value pairs, some values empty.
const std::string& pair_lines() {
    static const std::string text = [] {
        std::string out;
        for (int i = 0; out.size() < 1'000'000; ++i) {
            // Keys 2 and 5 get an empty value, which the pattern's \w* must accept for the line to
            // stay one match.
            for (int k = 0; k < 8; ++k)
                out += "key" + std::to_string(k) + "=" + (k % 3 == 2 ? "" : "value" + std::to_string(i % 1000)) + ";";
            out += "\r\n";
        }
        return out;
    }();
    return text;
}

// Owns a compiled pattern and its match data and frees both, hence no copying: a copy would free
// them twice. Expects a zero-terminated pattern that compiles.
struct Bare {
    pcre2_code* code = nullptr;
    pcre2_match_data* data = nullptr;
    explicit Bare(const char* pattern, bool jit) {
        int error = 0;
        PCRE2_SIZE offset = 0;
        // CASELESS also lets <META match; MULTILINE changes only ^ and $, which none of the three
        // patterns use.
        code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern), PCRE2_ZERO_TERMINATED,
                             PCRE2_UTF | PCRE2_CASELESS | PCRE2_MULTILINE, &error, &offset, nullptr);
        // Once this has run, pcre2_match uses the machine code by itself. Bare is built inside the
        // timed loops, so the JIT's cost counts in each iteration; a 1 KB subject has far less
        // matching to earn it back than a 1 MB one.
        if (jit) pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
        // Sized from the pattern, so every group has a slot and a successful match returns a count
        // above 0; 0 would mean too few slots.
        data = pcre2_match_data_create_from_pattern(code, nullptr);
    }
    ~Bare() {
        pcre2_match_data_free(data);
        pcre2_code_free(code);
    }
    Bare(const Bare&) = delete;
    Bare& operator=(const Bare&) = delete;
};

// Every match of the bare pattern, with the bytes of group 1 and 2 counted.
std::size_t bare_all_matches(const Bare& bare, const std::string& utf8) {
    std::size_t bytes = 0;
    PCRE2_SIZE start = 0;
    std::uint32_t check = 0;  // the subject's UTF-8 is checked once
    // A negative result, for no match or an error, ends the loop. start may equal the size, as a
    // match may still be tried at the very end.
    while (start <= utf8.size() && pcre2_match(bare.code, reinterpret_cast<PCRE2_SPTR>(utf8.data()), utf8.size(), start,
                                               check, bare.data, nullptr) > 0) {
        // Without this flag each further match would check the rest of the subject again, a cost
        // growing with matches times length.
        check = PCRE2_NO_UTF_CHECK;
        const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(bare.data);
        // Slots 0 and 1 bound the whole match, 2 and 3 bound group 1; for "key7" this adds 4.
        bytes += ovector[3] - ovector[2];
        // An empty match would leave start in place and loop forever, so it steps one on. The
        // patterns here each need literal characters and never match empty.
        start = ovector[1] > ovector[0] ? ovector[1] : ovector[1] + 1;
    }
    return bytes;
}

void BM_BareCharset(benchmark::State& state) {
    for (auto _ : state) {
        // Conversion, compilation and matching are all timed, since the matcher is likewise handed
        // code page 936 text and a pattern string in each iteration.
        const std::string utf8 = upm::text::gbk_to_utf8(page_head());
        Bare bare(kCharsetPattern, false);
        benchmark::DoNotOptimize(bare_all_matches(bare, utf8));
    }
}

void BM_MatcherCharset(benchmark::State& state) {
    for (auto _ : state) {
        upm::script::RegexMatcher matcher;
        bool ran = matcher.search(kCharsetPattern, page_head());
        benchmark::DoNotOptimize(ran);
        benchmark::DoNotOptimize(matcher.group_text(1, 1));
    }
}

void BM_BareAddresses(benchmark::State& state) {
    for (auto _ : state) {
        const std::string utf8 = upm::text::gbk_to_utf8(address_lines());
        Bare bare(kAddressPattern, true);
        benchmark::DoNotOptimize(bare_all_matches(bare, utf8));
    }
    // Both address benchmarks count the code page 936 size, not the longer UTF-8 one, so their
    // rates compare directly.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * address_lines().size()));
}

void BM_MatcherAddresses(benchmark::State& state) {
    for (auto _ : state) {
        upm::script::RegexMatcher matcher;
        bool ran = matcher.search(kAddressPattern, address_lines());
        std::size_t bytes = 0;
        // Matches are numbered from 1.
        for (int i = 1; i <= matcher.match_count(); ++i) bytes += matcher.group_text(i, 1).size();
        benchmark::DoNotOptimize(ran);
        benchmark::DoNotOptimize(bytes);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * address_lines().size()));
}

void BM_BareReplace(benchmark::State& state) {
    const std::string replacement = "$2.$1";
    for (auto _ : state) {
        const std::string utf8 = upm::text::gbk_to_utf8(address_lines());
        Bare bare(kAddressPattern, true);
        // Turning author3@host9 into host9.author3 keeps the length, so the result needs
        // utf8.size() units plus PCRE2's terminating zero; the extra eighth leaves room for it.
        std::string out(utf8.size() + utf8.size() / 8, '\0');
        PCRE2_SIZE length = out.size();
        // Finds the matches itself, so bare_all_matches is not needed. length goes in as the
        // buffer's capacity and comes back as the units written, without the terminating zero.
        pcre2_substitute(bare.code, reinterpret_cast<PCRE2_SPTR>(utf8.data()), utf8.size(), 0,
                         PCRE2_SUBSTITUTE_GLOBAL | PCRE2_SUBSTITUTE_OVERFLOW_LENGTH, bare.data, nullptr,
                         reinterpret_cast<PCRE2_SPTR>(replacement.data()), replacement.size(),
                         reinterpret_cast<PCRE2_UCHAR*>(out.data()), &length);
        out.resize(length);
        // Back to the encoding the subject came in, as part of the timed work.
        benchmark::DoNotOptimize(upm::text::utf8_to_gbk(out));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * address_lines().size()));
}

void BM_MatcherReplace(benchmark::State& state) {
    for (auto _ : state) {
        upm::script::RegexMatcher matcher;
        bool ran = matcher.search(kAddressPattern, address_lines());
        benchmark::DoNotOptimize(ran);
        // Works on the pattern and subject of the search above, so search must come first.
        benchmark::DoNotOptimize(matcher.replace("$2.$1"));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * address_lines().size()));
}

void BM_BarePairs(benchmark::State& state) {
    for (auto _ : state) {
        // The pairs are pure ASCII, so the conversion changes no bytes, but its pass over the text
        // is still timed.
        const std::string utf8 = upm::text::gbk_to_utf8(pair_lines());
        Bare bare(kPairsPattern, true);
        benchmark::DoNotOptimize(bare_all_matches(bare, utf8));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * pair_lines().size()));
}

void BM_MatcherPairs(benchmark::State& state) {
    for (auto _ : state) {
        upm::script::RegexMatcher matcher;
        bool ran = matcher.search(kPairsPattern, pair_lines());
        std::size_t bytes = 0;
        for (int i = 1; i <= matcher.match_count(); ++i) bytes += matcher.group_text(i, 1).size();
        benchmark::DoNotOptimize(ran);
        benchmark::DoNotOptimize(bytes);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * pair_lines().size()));
}

}  // namespace

// Microseconds for the 1 KB page head, milliseconds for the 1 MB texts; each bare loop is followed
// by the matcher doing the same job.
BENCHMARK(BM_BareCharset)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MatcherCharset)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareAddresses)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MatcherAddresses)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareReplace)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MatcherReplace)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BarePairs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MatcherPairs)->Unit(benchmark::kMillisecond);
