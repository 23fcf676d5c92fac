// module: the framework module's state, as the main window's two labels show it.

#include <boost/json/object.hpp>

#include "cli/command.hpp"
#include "servers/module_status.hpp"
#include "text/messages.hpp"

namespace upm::cli {
namespace {

// Reads the module's state from the game directory and prints it as one record; it takes no
// arguments and asks the service nothing itself.
class ModuleCommand : public Command {
public:
    const char* name() const override { return "module"; }
    const char* description() const override { return "Show whether the framework module is installed"; }
    void define(CLI::App&) override {}
    int execute(Session& session) override {
        // Without a game directory no record is printed, and main sees the failing code and calls
        // print_error_if_silent.
        const auto directory = require_game_directory(session);
        if (!directory) return kFailed;
        const servers::ModuleCaptions captions = servers::module_captions(*directory);
        // A missing version is what counts as not installed, and the record then has an empty
        // version string.
        const bool installed = captions.version.has_value();
        const std::string version = installed ? utf8(*captions.version) : std::string();
        session.print_record({{"installed", installed}, {"version", version}});
        return kDone;
    }
};

}  // namespace

std::unique_ptr<Command> make_module_command() { return std::make_unique<ModuleCommand>(); }

}  // namespace upm::cli
