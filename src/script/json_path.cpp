#include "script/json_path.hpp"

#include <charconv>
#include <cstring>

#include "script/json_value.hpp"

namespace upm::script {

namespace {

namespace json = boost::json;

// How far past its end an array may be extended by one store; the places in between hold no value.
// Script arrays are sparse, ours are not, so a far index is refused rather than allocated.
constexpr long long kMaxArrayGap = 1 << 16;

std::optional<PathStep> parse_index(std::string_view digits) {
    PathStep step;
    step.is_index = true;
    bool negative = !digits.empty() && digits.front() == '-';
    std::string_view body = negative ? digits.substr(1) : digits;
    if (body.empty()) return std::nullopt;
    for (char c : body)
        if (c < '0' || c > '9') return std::nullopt;
    while (body.size() > 1 && body.front() == '0') body.remove_prefix(1);
    if (negative && body != "0") step.name.push_back('-');
    step.name.append(body);
    long long value = 0;
    auto result = std::from_chars(body.data(), body.data() + body.size(), value);
    if (result.ec == std::errc()) step.index = negative ? -value : value;
    return step;
}

}  // namespace

PathStep index_step(long long index) {
    PathStep step;
    step.is_index = true;
    step.name = std::to_string(index);
    step.index = index;
    return step;
}

std::optional<std::vector<PathStep>> split_path(std::string_view path) {
    std::vector<PathStep> steps;
    if (path.empty()) return std::nullopt;
    std::size_t i = 0;
    bool expect_name = path.front() != '[';
    while (i < path.size()) {
        if (path[i] == '[') {
            auto close = path.find(']', i);
            if (close == std::string_view::npos) return std::nullopt;
            auto step = parse_index(path.substr(i + 1, close - i - 1));
            if (!step) return std::nullopt;
            steps.push_back(std::move(*step));
            i = close + 1;
            expect_name = false;
            continue;
        }
        if (!expect_name) {
            if (path[i] != '.') return std::nullopt;
            ++i;
        }
        auto end = path.find_first_of(".[", i);
        if (end == std::string_view::npos) end = path.size();
        if (end == i) return std::nullopt;
        PathStep step;
        step.name = std::string(path.substr(i, end - i));
        steps.push_back(std::move(step));
        i = end;
        expect_name = false;
    }
    if (expect_name) return std::nullopt;
    return steps;
}

Place follow(json::value& from, const PathStep& step) {
    if (auto* object = from.if_object()) {
        auto it = object->find(step.name);
        if (it == object->end() || is_hole(it->value())) return {Reach::missing, nullptr};
        return {Reach::found, &it->value()};
    }
    if (auto* array = from.if_array()) {
        if (!step.is_index || !step.index || *step.index < 0 || *step.index >= static_cast<long long>(array->size()))
            return {Reach::missing, nullptr};
        auto& element = (*array)[static_cast<std::size_t>(*step.index)];
        if (is_hole(element)) return {Reach::missing, nullptr};
        return {Reach::found, &element};
    }
    if (from.is_null()) return {Reach::failed, nullptr};
    return {Reach::missing, nullptr};
}

Place resolve(json::value& root, std::span<const PathStep> steps) {
    Place place{Reach::found, &root};
    for (const auto& step : steps) {
        if (place.reach != Reach::found) return {Reach::failed, nullptr};
        place = follow(*place.value, step);
    }
    return place;
}

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The member the step names: a member name, or an index's digits (leading zeros dropped).
Place follow_member(json::object& object, std::string_view name) {
    // Boost's own search of a small object is a call per lookup and one per key it compares;
    // comparing lengths first, in line, spares most of those calls.
    constexpr std::size_t kLinearSearchSize = 16;
    if (object.size() <= kLinearSearchSize) {
        for (auto& member : object) {
            const auto key = member.key();
            if (key.size() == name.size() && std::memcmp(key.data(), name.data(), name.size()) == 0)
                return is_hole(member.value()) ? Place{Reach::missing, nullptr} : Place{Reach::found, &member.value()};
        }
        return {Reach::missing, nullptr};
    }
    auto it = object.find(name);
    if (it == object.end() || is_hole(it->value())) return {Reach::missing, nullptr};
    return {Reach::found, &it->value()};
}

Place follow_index(json::value& from, const char* sign, const char* digits, const char* end) {
    // The name an index has on an object: its digits without leading zeros, after the minus if
    // the index is not zero.
    while (end - digits > 1 && *digits == '0') ++digits;
    const std::string_view body(digits, static_cast<std::size_t>(end - digits));
    const bool negative = sign && body != "0";
    if (auto* object = from.if_object()) {
        if (!negative) return follow_member(*object, body);
        // The minus is right before the digits unless zeros came between.
        if (sign + 1 == digits) return follow_member(*object, std::string_view(sign, body.size() + 1));
        std::string name(body.size() + 1, '-');
        body.copy(name.data() + 1, body.size());
        return follow_member(*object, name);
    }
    if (auto* array = from.if_array()) {
        // An index too large for a long long names no element, nor does a negative one. Up to
        // 18 digits always fit, and are summed in line: from_chars is a call per step.
        constexpr std::size_t kDigitsThatFit = 18;
        long long index = 0;
        if (negative) return {Reach::missing, nullptr};
        if (body.size() <= kDigitsThatFit) {
            for (char c : body) index = index * 10 + (c - '0');
        } else if (std::from_chars(digits, end, index).ec != std::errc()) {
            return {Reach::missing, nullptr};
        }
        if (index >= static_cast<long long>(array->size())) return {Reach::missing, nullptr};
        auto& element = (*array)[static_cast<std::size_t>(index)];
        if (is_hole(element)) return {Reach::missing, nullptr};
        return {Reach::found, &element};
    }
    if (from.is_null()) return {Reach::failed, nullptr};
    return {Reach::missing, nullptr};
}

Place follow_name(json::value& from, std::string_view name) {
    if (auto* object = from.if_object()) return follow_member(*object, name);
    if (from.is_null()) return {Reach::failed, nullptr};
    return {Reach::missing, nullptr};
}

}  // namespace

Place resolve(json::value& root, std::string_view path) {
    // Each step is followed as soon as it is read. A step after one that found nothing fails the
    // path whatever it holds, and so does a malformed step.
    if (path.empty()) return {};
    const char* p = path.data();
    const char* const end = p + path.size();
    Place place{Reach::found, &root};
    bool first = true;
    while (p != end) {
        if (place.reach != Reach::found) return {};
        if (*p == '[') {
            ++p;
            const char* sign = nullptr;
            if (p != end && *p == '-') sign = p++;
            const char* const digits = p;
            while (p != end && is_digit(*p)) ++p;
            if (p == digits || p == end || *p != ']') return {};
            place = follow_index(*place.value, sign, digits, p);
            ++p;
        } else {
            if (!first) {
                if (*p != '.') return {};
                ++p;
            }
            const char* const name = p;
            while (p != end && *p != '.' && *p != '[') ++p;
            if (p == name) return {};
            place = follow_name(*place.value, std::string_view(name, static_cast<std::size_t>(p - name)));
        }
        first = false;
    }
    return place;
}

bool assign(json::value& root, std::span<const PathStep> steps, json::value value) {
    if (steps.empty()) return false;
    Place holder = resolve(root, steps.first(steps.size() - 1));
    if (holder.reach != Reach::found) return false;
    const PathStep& last = steps.back();
    if (auto* object = holder.value->if_object()) {
        object->insert_or_assign(last.name, std::move(value));
        return true;
    }
    auto* array = holder.value->if_array();
    if (!array || !last.is_index || !last.index || *last.index < 0) return false;
    const long long index = *last.index;
    const auto size = static_cast<long long>(array->size());
    if (index < size) {
        (*array)[static_cast<std::size_t>(index)] = std::move(value);
        return true;
    }
    if (index - size > kMaxArrayGap) return false;
    array->resize(static_cast<std::size_t>(index), make_hole());
    array->push_back(std::move(value));
    return true;
}

bool erase(json::value& root, std::span<const PathStep> steps) {
    if (steps.empty()) return false;
    Place holder = resolve(root, steps.first(steps.size() - 1));
    if (holder.reach != Reach::found) return false;
    const PathStep& last = steps.back();
    if (auto* object = holder.value->if_object()) return object->stable_erase(last.name) > 0;
    auto* array = holder.value->if_array();
    if (!array || !last.is_index || !last.index || *last.index < 0 ||
        *last.index >= static_cast<long long>(array->size()))
        return false;
    (*array)[static_cast<std::size_t>(*last.index)] = make_hole();
    return true;
}

}  // namespace upm::script
