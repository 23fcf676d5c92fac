#pragma once
// The process-wide record shared between windows; created by main and passed by reference.

#include "text/text.hpp"

namespace upm::app {

struct AppState {
    Text settings_path;
    Text app_id;
    Text app_key;  // always the plain key
    Text selected_server_path;
    Text selected_server_key;
    Text selected_server_name;
    Text service_base_url;
    Text server_file_path;
    Text user_id;  // nothing assigns it; the install request sends it empty
};

}  // namespace upm::app
