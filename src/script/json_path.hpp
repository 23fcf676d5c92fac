#pragma once
// Paths into a document tree: a member name, then steps of "." name or "[" decimal index "]".

#include <boost/json/value.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace upm::script {

struct PathStep {
    bool is_index = false;
    // The member name; for an index step its decimal text, the name it has on an object.
    std::string name;
    // Only meaningful for an index step; empty when it does not fit.
    std::optional<long long> index;
};

PathStep index_step(long long index);

// Empty when the path is malformed (an empty step, an index that is not a decimal number).
// A path that starts with "[" begins with an index step.
std::optional<std::vector<PathStep>> split_path(std::string_view utf8_path);

enum class Reach {
    failed,   // the path runs through null or through no value
    missing,  // the last step names nothing
    found,
};

struct Place {
    Reach reach = Reach::failed;
    boost::json::value* value = nullptr;
};

Place follow(boost::json::value& from, const PathStep& step);
Place resolve(boost::json::value& root, std::span<const PathStep> steps);
// The same walk straight over the path text, without building the steps: reads are frequent.
Place resolve(boost::json::value& root, std::string_view utf8_path);

// Stores the value at the path as a script assignment would; false (and nothing changed) when it
// cannot: the holder is missing or null, or it is an array and the step is no index within reach.
bool assign(boost::json::value& root, std::span<const PathStep> steps, boost::json::value value);

// Removes the member (or leaves an array place without a value); false when there was nothing.
bool erase(boost::json::value& root, std::span<const PathStep> steps);

}  // namespace upm::script
