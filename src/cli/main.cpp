// unturned-plugin-manager-cli: the command line over the same core as the window program.

#include <CLI/CLI.hpp>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command.hpp"
#include "cli/session.hpp"
#include "cli/terminal.hpp"
#include "http/http_fetch.hpp"
#include "system/console.hpp"
#include "system/process_hardening.hpp"
#include "text/encoding.hpp"
#include "text/messages.hpp"

namespace {

using upm::cli::Command;

// The first word that is no global option: the command the user meant. Empty when there is none.
std::string named_command(const std::vector<std::string>& argv) {
    for (std::size_t i = 1; i < argv.size(); ++i) {
        const std::string_view word = argv[i];
        if (word == "--config" || word == "--game-dir") {
            ++i;
            continue;
        }
        if (word.starts_with("-")) continue;
        return std::string(word);
    }
    return {};
}

void tell(std::string_view catalogue_text, const std::string& tail) {
    const std::string line = upm::cli::safe_for_terminal(upm::cli::utf8(upm::text::message(catalogue_text)) + tail) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace

int main(int argc, char** argv) {
    // Before anything holds a key: no core file (Ctrl-\ at the key prompt writes one) keeps it.
    upm::system::keep_memory_private();
    upm::system::use_utf8_output();
    // In UTF-8 on both systems (a Chinese folder name survives on Windows too).
    const std::vector<std::string> arguments = upm::system::utf8_arguments(argc, argv);
    upm::cli::GlobalOptions options;
    CLI::App app{"Unturned plugin manager for machines without a display", "unturned-plugin-manager-cli"};
    app.add_option("--config", options.config,
                   "Settings file (default: $UPM_CONFIG, else ~/.config/unturned-plugin-manager/Config.ini for "
                   "the installed program, else Config/Config.ini beside the executable)");
    app.add_option("--game-dir", options.game_dir, "Game directory for this run instead of the stored one");
    app.add_flag("--json", options.json, "Write one JSON document on standard output");
    app.set_version_flag("--version", "unturned-plugin-manager-cli " UPM_VERSION);
    app.require_subcommand(1);
    // The same options on both systems: CLI11 on Windows would take "/tmp/game" for an option.
    app.allow_windows_style_options(false);
    app.fallthrough();

    const auto commands = upm::cli::all_commands();
    std::vector<std::pair<CLI::App*, Command*>> subcommands;
    std::string known;
    for (const auto& command : commands) {
        CLI::App* sub = app.add_subcommand(command->name(), command->description());
        command->define(*sub);
        subcommands.emplace_back(sub, command.get());
        known += (known.empty() ? "" : ", ") + std::string(command->name());
    }

    try {
        // CLI11 takes them last first.
        app.parse(std::vector<std::string>(arguments.rbegin(), arguments.rend() - 1));
    } catch (const CLI::ParseError& error) {
        if (error.get_exit_code() == 0) return app.exit(error);  // --help
        const std::string word = named_command(arguments);
        bool is_command = false;
        for (const auto& command : commands) is_command = is_command || word == command->name();
        if (!word.empty() && !is_command) {
            tell(upm::messages::cli_unknown_command, word);
            tell(upm::messages::cli_known_commands, known);
            return upm::cli::kUsage;
        }
        app.exit(error);
        return upm::cli::kUsage;
    }

    upm::http::prepare_http_client();  // once, before any batch starts its threads
    upm::text::prepare_conversions();
    upm::cli::MessageSink sink(true);
    upm::cli::Session session(options, sink);
    for (const auto& [sub, command] : subcommands) {
        if (!sub->parsed()) continue;
        if (const int code = session.check_settings(command->saves_settings()); code != upm::cli::kDone) {
            session.print_error_if_silent();
            return code;
        }
        const int code = command->execute(session);
        // A usage error found by the command itself (an unknown server, an invalid plugin id) too;
        // one the argument parser finds comes before any command and prints only its message.
        if (code != upm::cli::kDone) session.print_error_if_silent();
        return code;
    }
    return upm::cli::kUsage;
}
