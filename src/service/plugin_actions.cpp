#include "service/plugin_actions.hpp"

#include "service/plugin_views.hpp"
#include "service/service_calls.hpp"
#include "text/messages.hpp"

namespace upm::service {

bool install_plugin(const ServiceContext& context, const Text& plugin_id, const Text& server_key) {
    if (context.gone()) return false;
    // Without the caller's abandon check: stopping between the two requests would leave the
    // server without the plugin.
    const ServiceContext committed{context.account, context.settings, context.ui};
    const CommittedWork must_finish(context.ui);
    request_uninstall(committed, plugin_id, server_key);
    return request_install(committed, plugin_id, server_key);
}

void copy_reload_command(const Text& plugin_id, Clipboard& clipboard, UserInterface& ui) {
    if (const auto command = reload_command(plugin_id)) {
        clipboard.set_text(*command);
    } else {
        ui.show_message(text::message(messages::plugin_id_invalid), MessageIcon::Warning);
    }
}

}  // namespace upm::service
