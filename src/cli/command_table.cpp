/*
 * Turns the list of factories into the command objects main registers; main keeps the returned
 * vector alive because it also holds plain pointers into it.
 */
#include "cli/command.hpp"

namespace upm::cli {

std::vector<std::unique_ptr<Command>> all_commands() {
    std::vector<std::unique_ptr<Command>> commands;
    // A factory left out here never reaches the parser.
    for (auto make : {make_servers_command, make_module_command, make_key_command, make_account_command,
                      make_game_dir_command, make_catalogue_command, make_membership_command, make_plugins_command,
                      make_install_command, make_uninstall_command, make_reload_command, make_plan_command,
                      make_apply_command})
        commands.push_back(make());
    return commands;
}

}  // namespace upm::cli
