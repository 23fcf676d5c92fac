#include "service/plugin_actions.hpp"

#include "service/plugin_views.hpp"
#include "service/service_calls.hpp"
#include "text/messages.hpp"

namespace upm::service {

bool install_plugin(const ServiceContext& context, const Text& plugin_id, const Text& server_key) {
    request_uninstall(context, plugin_id, server_key);
    if (context.gone()) return false;
    return request_install(context, plugin_id, server_key);
}

void copy_reload_command(const Text& plugin_id, Clipboard& clipboard, UserInterface& ui) {
    if (const auto command = reload_command(plugin_id)) {
        clipboard.set_text(*command);
    } else {
        ui.show_message(text::message(messages::plugin_id_invalid), MessageIcon::Warning);
    }
}

}  // namespace upm::service
