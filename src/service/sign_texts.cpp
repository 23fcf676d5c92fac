/*
 * Joins names and values as they are, without encoding: id 7 and key k give "appid=7ysqappkey=k",
 * and the server form appends its own pair to that.
 */
#include "service/sign_texts.hpp"

namespace upm::service {

Text account_sign_text(const Text& app_id, const Text& app_key) { return "appid=" + app_id + "ysqappkey=" + app_key; }

Text server_plugins_sign_text(const Text& app_id, const Text& app_key, const Text& server_key) {
    return account_sign_text(app_id, app_key) + "ysqserverKey=" + server_key;
}

Text plugin_change_sign_text(const Text& plugin_id, const Text& server_key) {
    return "pluginId=" + plugin_id + "ysqserverKey=" + server_key;
}

}  // namespace upm::service
