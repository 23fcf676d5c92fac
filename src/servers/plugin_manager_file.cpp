#include "servers/plugin_manager_file.hpp"

#include "servers/xml_text.hpp"
#include "system/user_identity.hpp"
#include "text/atomic_file.hpp"
#include "text/encoding.hpp"
#include "text/file_tests.hpp"
#include "text/messages.hpp"

#include <vector>

namespace upm::servers {

std::string fill_plugin_manager_file(const Text& app_id, const Text& app_key, const Text& server_key) {
    // A later pass also searches what an earlier one inserted, so the values are expanded the way
    // the passes would expand them first, and escaped only then: escaping first would hide a
    // placeholder inside a value from the later passes. A match cannot cross from a value into
    // the template, which has no '&' outside its placeholders and puts '>' and '<' around each value.
    const Text id = text::replace_pairs(app_id, {{"&appkey&", app_key}, {"&serverKey&", server_key}});
    const Text key = text::replace_pairs(app_key, {{"&serverKey&", server_key}});
    // Escaped values hold no placeholder ('&' is always followed by amp; lt; gt; quot; apos;).
    const Text filled = text::replace_pairs(
        kPluginManagerTemplate,
        {{"&appid&", xml_escape(id)}, {"&appkey&", xml_escape(key)}, {"&serverKey&", xml_escape(server_key)}});
    return text::gbk_to_utf8(filled);
}

SaveOutcome save_server_key(const std::filesystem::path& file, const std::filesystem::path& game_folder,
                            const Text& app_id, const Text& app_key, const Text& server_key) {
    if (server_key.empty()) return SaveOutcome::EmptyKey;
    if (!text::file_exists(file)) return SaveOutcome::FileMissing;
    // Only an existing file is rewritten, and one marked read-only stays as it is even for root.
    // It holds the APPKEY in plain text, so it is never left open beyond the owner's group, nor
    // handed to a user who does not own the server, and a server pack's links cannot make it
    // land anywhere but inside the game directory.
    const std::filesystem::path server_folder = file.parent_path().parent_path();
    const text::AtomicWriteOptions options{.require_write_bit = true,
                                           .owner_folder = server_folder,
                                           .most_open_mode = 0640,
                                           .refuse_link = true,
                                           .confined_to = game_folder};
    const system::FileResult written =
        text::write_file_atomically(file, fill_plugin_manager_file(app_id, app_key, server_key), options);
    if (!written) return {SaveOutcome::Failed, written.reason};
    SaveOutcome outcome(SaveOutcome::Saved);
    outcome.file = file;
    std::vector<system::UserId> trusted{system::current_user()};
    if (auto server_owner = system::owner_of(server_folder)) trusted.push_back(std::move(*server_owner));
    outcome.readers = system::others_who_may(system::Right::read, file, trusted).value_or("");
    return outcome;
}

bool report_server_key_save(const SaveOutcome& outcome, UserInterface& ui) {
    switch (outcome.kind) {
    case SaveOutcome::EmptyKey: ui.show_message(text::message(messages::server_key_missing), MessageIcon::None); break;
    case SaveOutcome::FileMissing:
        ui.show_message(text::message(messages::server_file_missing), MessageIcon::None);
        break;
    case SaveOutcome::Saved:
        ui.show_message(text::message(messages::server_key_saved), MessageIcon::Information);
        if (!outcome.readers.empty())
            ui.show_message(text::message(messages::server_key_readable) + text::text_from_path(outcome.file) +
                                text::message(messages::server_key_readable_by) + Text(outcome.readers) +
                                text::message(messages::server_key_readable_end),
                            MessageIcon::Warning);
        break;
    case SaveOutcome::Failed:
        ui.show_message(text::message(messages::save_failed), MessageIcon::Error, outcome.reason);
        break;
    }
    return outcome.kind == SaveOutcome::Saved || outcome.kind == SaveOutcome::Failed;
}

}  // namespace upm::servers
