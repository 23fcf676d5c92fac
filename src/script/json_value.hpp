#pragma once
// The tree of a JSON document. Every number is held as a double, as script numbers are, which
// leaves Boost.JSON's integer kinds free: an int64 marks an array place that holds no value
// (one that an edit skipped over or whose element was deleted).

#include <boost/json/value.hpp>

namespace upm::script {

inline bool is_hole(const boost::json::value& value) noexcept { return value.is_int64(); }
inline boost::json::value make_hole() { return boost::json::value(std::int64_t{0}); }

}  // namespace upm::script
