#pragma once
// The process-wide record shared between windows; created by main and passed by reference.

#include "service/account.hpp"
#include "text/text.hpp"

namespace upm::app {

struct AppState {
    Text settings_path;
    service::Account account;  // what the account fields hold, in use for every service call
};

}  // namespace upm::app
