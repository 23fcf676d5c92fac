/*
 * Decides what the user is told when no plugin service can be used, and filters repeats of such
 * messages while one action makes several calls.
 */
#include "service/service_address.hpp"

#include "text/messages.hpp"

namespace upm::service {

namespace {

const Text& no_service_text() {
    static const Text text = text::message(messages::service_address_missing);
    return text;
}

}  // namespace

std::optional<Text> missing_service_message(const ServiceSettings& settings) {
    // A refusal wins even when a base address is set.
    if (!settings.refusal.empty()) return settings.refusal;
    if (!settings.base_url.empty()) return std::nullopt;
    // The file in use; one that no value names is the one the Windows program has.
    const Text file = settings.settings_file.empty() ? Text("Config/Config.ini") : settings.settings_file;
    return no_service_text() + file + text::message(messages::service_address_missing_end);
}

void OneServiceNotice::show_message(const Text& text, MessageIcon icon, const Reason& reason) {
    static const Text not_used = text::message(messages::settings_not_used);
    static const Text lost_key_text = text::message(messages::app_key_lost);
    // Compared by prefix because the missing-service text goes on with a file name. Both kinds
    // share told_, so either one silences the other afterwards.
    if (text.starts_with(no_service_text()) || text.starts_with(not_used)) {
        if (told_) return;
        told_ = true;
    } else if (text == lost_key_text) {
        if (told_lost_key_) return;
        told_lost_key_ = true;
    }
    ui_.show_message(text, icon, reason);
}

}  // namespace upm::service
