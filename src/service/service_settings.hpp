#pragma once
// How to reach and sign for the plugin service, read from the settings file's 插件服务 section.

#include <filesystem>

#include "text/text.hpp"

namespace upm::service {

struct ServiceSettings {
    Text base_url;                  // no trailing "/"; empty: no service is set, and no call goes out
    Text signing_key;               // six digits
    Text arrangement;               // 24 piece numbers separated by blanks
    int timeout_seconds = 0;        // per phase of every service request; 0 or less: the engine's 30
    std::filesystem::path ca_file;  // extra trusted authorities (PEM) for an https service; empty: none
    Text settings_file;             // the settings file these came from, as messages name it; empty: none
    // Set when the settings file was not used because the user does not control it: the
    // message naming it, shown instead of every call (and no call goes out).
    Text refusal;
};

}  // namespace upm::service
