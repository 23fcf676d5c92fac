#pragma once
// One command of the command line: it reads its arguments into values (define), then calls the
// core and prints (execute, which returns the exit code). all_commands() is the table.

#include <CLI/App.hpp>
#include <memory>
#include <vector>

#include "cli/session.hpp"

namespace upm::cli {

class Command {
public:
    virtual ~Command() = default;
    virtual const char* name() const = 0;
    virtual const char* description() const = 0;
    virtual void define(CLI::App& command) = 0;
    virtual int execute(Session& session) = 0;
    // Whether this run (as parsed) writes the settings file: a command that only reads fails when
    // the file named by --config or UPM_CONFIG is not there, instead of reading nothing.
    virtual bool saves_settings() const { return false; }
};

std::unique_ptr<Command> make_servers_command();
std::unique_ptr<Command> make_module_command();
std::unique_ptr<Command> make_key_command();
std::unique_ptr<Command> make_account_command();
std::unique_ptr<Command> make_game_dir_command();
std::unique_ptr<Command> make_catalogue_command();
std::unique_ptr<Command> make_membership_command();
std::unique_ptr<Command> make_plugins_command();
std::unique_ptr<Command> make_install_command();
std::unique_ptr<Command> make_uninstall_command();
std::unique_ptr<Command> make_reload_command();
std::unique_ptr<Command> make_plan_command();
std::unique_ptr<Command> make_apply_command();

// Every command, in the order the help lists them.
std::vector<std::unique_ptr<Command>> all_commands();

}  // namespace upm::cli
