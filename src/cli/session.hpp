#pragma once
// What every command of one run works with: the settings file and what it holds, the game
// directory in use, how to print, and the run's own message sink.

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_state.hpp"
#include "app/settings_location.hpp"
#include "cli/cli_user_interface.hpp"
#include "cli/terminal.hpp"
#include "servers/server_entry.hpp"
#include "service/service_settings.hpp"
#include "text/text.hpp"

namespace upm::cli {

inline constexpr int kDone = 0;
inline constexpr int kFailed = 1;
inline constexpr int kUsage = 2;

struct GlobalOptions {
    std::string config;    // --config FILE; empty: UPM_CONFIG, else where the program's place says
    std::string game_dir;  // --game-dir DIR; empty: the stored one
    bool json = false;
};

class Session {
public:
    Session(const GlobalOptions& options, MessageSink& sink);

    app::AppState state;
    std::optional<app::SettingsLocation> location;  // nothing: no file can be named (no HOME)
    service::ServiceSettings settings;
    Text game_directory;  // with its trailing separator; empty when none is set
    bool json;
    MessageSink& sink;
    CliUserInterface ui;  // messages of the run that belong to no single server

    // kDone when the settings file can serve this run, else kFailed with the reason told: no
    // location, a file that cannot be read or is in neither encoding, or (for a run that only
    // reads) a file named by --config or UPM_CONFIG that is not there.
    int check_settings(bool saves);

    // "保存失败", then "：" and the reason (UTF-8: the file and the system's error).
    void tell_save_failure(const std::string& reason);

    // A catalogue text (and a UTF-8 tail such as a name) shown as a message.
    void tell(std::string_view catalogue_text, std::string_view utf8_tail = {});
    void print_json(const boost::json::value& document) const;
    // With --json, a command that failed before printing its document prints the error object
    // instead: {"error": {"message": M, "reason": R}}, the failure's message and its reason.
    void print_error_if_silent() const;
    // One record: a JSON object with --json, else a table of one row (true/false for a bool).
    void print_record(const boost::json::object& record) const;
    // A secret typed at the prompt or given on standard input; nothing, and the reason told, when
    // input was closed or the line held a line break.
    std::optional<Text> read_secret_line(std::string_view prompt_catalogue_text);

private:
    mutable bool printed_ = false;  // a JSON document went to standard output
};

// A server as the command line names and shows it: by the folder's own name and path, whatever
// code page 936 can hold (its Text name is only what goes to the service).
std::string shown_name(const servers::ServerEntry& server);
std::string shown_path(const servers::ServerEntry& server);

// A folder named on the command line as the program keeps it: absolute, in code page 936.
Text folder_text(std::string_view utf8_argument);

// The game directory in use, or a message saying how to set one.
std::optional<Text> require_game_directory(Session& session);

// The servers of the game directory, sorted by their shown names (byte order of the UTF-8), or a
// message when there is no game directory or it holds no Servers folder.
std::optional<std::vector<servers::ServerEntry>> require_server_list(Session& session);

// The servers named (in the order given, a name given twice once), or with all, every listed
// server (only those with a key when keyed_only; each one skipped is told why). A name that is no
// server is a usage error that lists the known ones.
struct ServerSelection {
    int exit_code = kDone;
    std::vector<servers::ServerEntry> servers;
};
ServerSelection select_servers(Session& session, const std::vector<std::string>& names, bool all, bool keyed_only);

const char* yes_no(bool value);  // "true" / "false"

}  // namespace upm::cli
