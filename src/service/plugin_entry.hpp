#pragma once
// The records the plugin service's answers are read into.

#include "text/text.hpp"

namespace upm::service {

struct PluginEntry {
    Text id;
    Text pluginName;
    Text price;
    Text author;
    Text describe;
    Text enable;  // only the server's plugins call fills it
    bool operator==(const PluginEntry&) const = default;
};

struct MembershipInfo {
    Text isexpire;
    Text end_time;
    bool operator==(const MembershipInfo&) const = default;
};

}  // namespace upm::service
