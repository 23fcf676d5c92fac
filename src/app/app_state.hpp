#pragma once
// The process-wide record shared between windows; created by main and passed by reference.

#include <filesystem>

#include "service/account.hpp"

namespace upm::app {

struct AppState {
    // Where Config.ini is, as the file system names it: never a text, so a program folder whose
    // name code page 936 cannot hold still opens.
    std::filesystem::path settings_path;
    service::Account account;  // what the account fields hold, in use for every service call
};

}  // namespace upm::app
