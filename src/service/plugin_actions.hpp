#pragma once
// What the plugin window's menu items do, for whichever front end offers them.

#include "service/service_context.hpp"
#include "text/text.hpp"
#include "text/user_interface.hpp"

namespace upm::service {

// "安装插件": installing replaces the copy on the server, so the old one is removed first. Once
// begun, both requests go out even when the caller stops wanting the answers meanwhile (D11): a
// server never loses its plugin to a closed window. What the caller no longer wants is only not
// shown, which its UserInterface sees to. True when the install succeeded (the removal's own
// outcome does not count: a plugin that was not there is no failure).
bool install_plugin(const ServiceContext& context, const Text& plugin_id, const Text& server_key);

// "复制重载指令": the reload command onto the clipboard, or "插件ID无效!" (warning) and the
// clipboard left alone when the id is not one plain token.
void copy_reload_command(const Text& plugin_id, Clipboard& clipboard, UserInterface& ui);

}  // namespace upm::service
