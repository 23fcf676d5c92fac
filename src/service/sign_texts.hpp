#pragma once
// The texts the service signs: each call's query without its sign (and without the install
// call's userId), pairs after the first introduced by "ysq". Values go in as they are held.

#include "text/text.hpp"

namespace upm::service {

Text account_sign_text(const Text& app_id, const Text& app_key);
Text server_plugins_sign_text(const Text& app_id, const Text& app_key, const Text& server_key);
Text plugin_change_sign_text(const Text& plugin_id, const Text& server_key);

}  // namespace upm::service
