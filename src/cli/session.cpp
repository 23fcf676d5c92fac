/*
 * Loads the settings for a run and gives commands their checks, server choice and printing. The
 * constructor fills state, settings and the game directory but tells the user nothing;
 * check_settings is where a bad location or file is reported. select_servers builds on
 * require_server_list, which builds on require_game_directory, and the step that fails tells the
 * reason itself. JSON documents pass through print_json, whose printed_ flag later decides whether
 * print_error_if_silent adds an error object.
 */
#include "cli/session.hpp"

#include <algorithm>
#include <boost/json/serialize.hpp>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "app/settings.hpp"
#include "cli/secret_input.hpp"
#include "servers/fixed_names.hpp"
#include "servers/server_discovery.hpp"
#include "system/real_path.hpp"
#include "text/file_tests.hpp"
#include "text/messages.hpp"

namespace upm::cli {

Session::Session(const GlobalOptions& options, MessageSink& message_sink)
    : json(options.json), sink(message_sink), ui(message_sink) {
    // The settings file is opened by the name as given, never through code page 936; nothing is
    // made until a command saves.
    location = app::find_settings_location(app::program_directory(), app::process_settings_environment(),
                                           text::path_from_utf8(options.config));
    // load_settings is given only state, so set_up_settings has to run on it first, with the
    // location.
    settings = app::set_up_settings(state, location);
    const app::StoredSettings stored = app::load_settings(state);
    state.account = {stored.app_id, stored.app_key, stored.app_key_lost};
    // A directory from the command line wins over the stored one for this run; nothing here writes
    // it back.
    game_directory = options.game_dir.empty() ? stored.game_directory : folder_text(options.game_dir);
    // A directory typed without its separator names that folder, never a sibling "...Servers".
    if (!options.game_dir.empty() && !game_directory.ends_with(servers::kSeparator))
        game_directory += servers::kSeparator;
}

int Session::check_settings(bool saves) {
    if (!location) {
        tell(messages::cli_no_settings_location);
        return kFailed;
    }
    const app::SettingsFileCheck check = app::check_settings_file(location->file);
    if (check.state == app::SettingsFileState::unusable) {
        ui.show_message(text::message(messages::cli_settings_unusable) + from_utf8(check.reason), MessageIcon::Error);
        return kFailed;
    }
    // A missing file is an error only if the command line or the environment named it and the run
    // just reads. A run that saves may start without one, and a missing file of another origin
    // passes as kDone.
    const bool named = location->origin == app::SettingsOrigin::command_line ||
                       location->origin == app::SettingsOrigin::environment;
    if (check.state == app::SettingsFileState::missing && named && !saves) {
        ui.show_message(text::message(messages::cli_settings_missing) + text::text_from_path(location->file) +
                            text::message(messages::cli_settings_missing_end),
                        MessageIcon::Error);
        return kFailed;
    }
    return kDone;
}

void Session::tell_save_failure(const std::string& reason) {
    // The reason beside the message, as every failure gives it: "保存失败：" and the reason on
    // standard error, both in the --json error object, the file named whatever its name holds.
    ui.show_message(text::message(messages::save_failed), MessageIcon::Error, reason);
}

void Session::tell(std::string_view catalogue_text, std::string_view utf8_tail) {
    ui.show_message(text::message(catalogue_text) + from_utf8(utf8_tail), MessageIcon::None);
}

// Const for callers such as print_record; printed_ is mutable so that the flag can still be set
// here.
void Session::print_json(const boost::json::value& document) const {
    std::string out = boost::json::serialize(document);
    out += '\n';
    sink.output(out);
    printed_ = true;
}

void Session::print_error_if_silent() const {
    if (!json || printed_) return;
    print_json(boost::json::object{
        {"error", boost::json::object{{"message", ui.failure_message()}, {"reason", ui.failure_reason()}}}});
}

std::string shown_name(const servers::ServerEntry& server) {
    const std::filesystem::path name = server.folder.filename();
    return !name.empty() && text::text_from_path(name) == server.name ? text::utf8_from_path(name) : utf8(server.name);
}

std::string shown_path(const servers::ServerEntry& server) {
    return server.folder.empty() ? utf8(server.path) : text::utf8_from_path(server.folder);
}

void Session::print_record(const boost::json::object& record) const {
    if (json) {
        print_json(record);
        return;
    }
    // The object keeps its members in the order given: the table's columns.
    std::vector<std::string> header;
    // For the table a record may hold only bools and strings, as as_string does not convert a
    // number. The JSON branch above has no such limit.
    std::vector<std::string> row;
    for (const auto& field : record) {
        header.emplace_back(field.key());
        const auto& value = field.value();
        row.emplace_back(value.is_bool() ? yes_no(value.as_bool()) : std::string(value.as_string()));
    }
    print_table(stdout, header, {row});
}

std::optional<Text> Session::read_secret_line(std::string_view prompt_catalogue_text) {
    const SecretInput secret = read_secret(utf8(text::message(prompt_catalogue_text)));
    switch (secret.status) {
    // An empty line counts as read: the caller gets an empty Text, not nullopt.
    case SecretStatus::Read: return secret.value;
    case SecretStatus::Closed: tell(messages::cli_input_closed); break;
    case SecretStatus::LineBreak: tell(messages::cli_line_break); break;
    }
    return std::nullopt;
}

Text folder_text(std::string_view utf8_argument) {
    std::error_code error;
    const std::filesystem::path given = text::path_from_text(from_utf8(utf8_argument));
    // By the system's own rule, so that a share path (\\server\share\...) stays one.
    const std::filesystem::path absolute = system::absolute_path(given, error);
    return text::text_from_path(absolute);
}

std::optional<Text> require_game_directory(Session& session) {
    if (session.game_directory.empty()) {
        session.tell(messages::cli_no_game_directory);
        return std::nullopt;
    }
    return session.game_directory;
}

std::optional<std::vector<servers::ServerEntry>> require_server_list(Session& session) {
    const auto directory = require_game_directory(session);
    if (!directory) return std::nullopt;
    const servers::LocatedPath root = servers::servers_root(*directory);
    if (!text::is_directory(root.native)) {
        session.tell(messages::cli_no_servers_folder, utf8(root.text));
        return std::nullopt;
    }
    std::vector<servers::ServerEntry> listed = servers::discover_servers(root, servers::game_folder(*directory));
    // Each name is made once, not once per comparison.
    std::vector<std::pair<std::string, std::size_t>> order;
    order.reserve(listed.size());
    for (std::size_t i = 0; i < listed.size(); ++i) order.emplace_back(shown_name(listed[i]), i);
    // Pairs sort by name and then by index, so equal names keep the order of discovery. Each index
    // occurs once, so no entry is moved from twice below.
    std::ranges::sort(order);
    std::vector<servers::ServerEntry> sorted;
    sorted.reserve(listed.size());
    for (const auto& [name, i] : order) sorted.push_back(std::move(listed[i]));
    return sorted;
}

ServerSelection select_servers(Session& session, const std::vector<std::string>& names, bool all, bool keyed_only) {
    ServerSelection selection;
    // Exactly one of names and all must be given. With neither, true == true is the error; with
    // both, false == false is; names alone give false == true and pass.
    if (names.empty() == !all) {
        session.tell(messages::cli_no_server_named);
        selection.exit_code = kUsage;
        return selection;
    }
    auto listed = require_server_list(session);
    if (!listed) {
        selection.exit_code = kFailed;
        return selection;
    }
    if (all) {
        for (auto& entry : *listed) {
            if (!keyed_only || !entry.key.empty()) {
                selection.servers.push_back(std::move(entry));
            } else {
                // A separate interface carries the server's name as prefix, and the skip is not
                // recorded in session.ui, from which the error object is made. exit_code stays
                // kDone even if no server is left.
                CliUserInterface skipped(session.sink, shown_name(entry) + ": ");
                skipped.show_message(text::message(messages::cli_skipped_no_key), MessageIcon::None);
            }
        }
        return selection;
    }
    // keyed_only does not apply here: a server that is named is selected even without a key.
    for (const std::string& name : names) {
        if (std::ranges::any_of(selection.servers, [&](const auto& chosen) { return shown_name(chosen) == name; }))
            continue;  // named twice: handled once
        const servers::ServerEntry* found = nullptr;
        for (const auto& entry : *listed)
            if (shown_name(entry) == name) {
                found = &entry;
                break;
            }
        if (!found) {
            std::string known;
            for (const auto& entry : *listed) known += (known.empty() ? "" : ", ") + shown_name(entry);
            // One failure: the name is the message, the servers there are its reason (so the
            // --json error object names the server that was not found).
            session.ui.show_message(text::message(messages::cli_unknown_server) + from_utf8(name), MessageIcon::None,
                                    std::string(messages::cli_known_servers) + known);
            selection.exit_code = kUsage;
            // One unknown name voids the whole selection, so the servers found before it are not
            // handed on either.
            selection.servers.clear();
            return selection;
        }
        // Copied, not moved: listed must stay whole for the names still to come and for the list
        // of known servers above.
        selection.servers.push_back(*found);
    }
    return selection;
}

const char* yes_no(bool value) { return value ? "true" : "false"; }

}  // namespace upm::cli
