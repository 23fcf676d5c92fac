#include "script/json_path.hpp"

#include <charconv>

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
    step.name = (negative && body != "0" ? "-" : "") + std::string(body);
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
        if (!step.is_index || !step.index || *step.index < 0 ||
            *step.index >= static_cast<long long>(array->size()))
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

// One step of a path text taken at pos; false when the text there is not a step.
struct StepView {
    bool is_index = false;
    std::string_view name;  // a member name, or an index's digits without leading zeros
    bool negative = false;
    std::optional<long long> index;
};

bool next_step(std::string_view path, std::size_t& pos, bool first, StepView& step) {
    step = StepView{};
    if (path[pos] == '[') {
        auto close = path.find(']', pos);
        if (close == std::string_view::npos) return false;
        std::string_view body = path.substr(pos + 1, close - pos - 1);
        step.is_index = true;
        step.negative = !body.empty() && body.front() == '-';
        if (step.negative) body.remove_prefix(1);
        if (body.empty()) return false;
        for (char c : body)
            if (c < '0' || c > '9') return false;
        while (body.size() > 1 && body.front() == '0') body.remove_prefix(1);
        if (body == "0") step.negative = false;
        step.name = body;
        long long value = 0;
        auto result = std::from_chars(body.data(), body.data() + body.size(), value);
        if (result.ec == std::errc()) step.index = step.negative ? -value : value;
        pos = close + 1;
        return true;
    }
    if (!first) {
        if (path[pos] != '.') return false;
        ++pos;
    }
    // find_first_of looks each byte up in the set with memchr; a read must cost little.
    std::size_t end = pos;
    while (end < path.size() && path[end] != '.' && path[end] != '[') ++end;
    if (end == pos) return false;
    step.name = path.substr(pos, end - pos);
    pos = end;
    return true;
}

Place follow_view(json::value& from, const StepView& step) {
    if (auto* object = from.if_object()) {
        json::object::iterator it;
        if (step.is_index && step.negative) {
            std::string name(1, '-');
            name.append(step.name);
            it = object->find(name);
        } else
            it = object->find(step.name);
        if (it == object->end() || is_hole(it->value())) return {Reach::missing, nullptr};
        return {Reach::found, &it->value()};
    }
    if (auto* array = from.if_array()) {
        if (!step.is_index || !step.index || *step.index < 0 ||
            *step.index >= static_cast<long long>(array->size()))
            return {Reach::missing, nullptr};
        auto& element = (*array)[static_cast<std::size_t>(*step.index)];
        if (is_hole(element)) return {Reach::missing, nullptr};
        return {Reach::found, &element};
    }
    if (from.is_null()) return {Reach::failed, nullptr};
    return {Reach::missing, nullptr};
}

}  // namespace

Place resolve(json::value& root, std::string_view path) {
    if (path.empty()) return {};
    Place place{Reach::found, &root};
    std::size_t pos = 0;
    StepView step;
    while (pos < path.size()) {
        if (!next_step(path, pos, pos == 0, step)) return {};
        if (place.reach != Reach::found) return {};
        place = follow_view(*place.value, step);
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
