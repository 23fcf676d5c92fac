// uninstall PLUGIN_ID SERVER... | --all-servers: "卸载插件" on each server.

#include "cli/command.hpp"
#include "cli/plugin_change.hpp"

namespace upm::cli {
namespace {

// define() hands arguments_ to the shared option set-up and execute() passes the same member on to
// the shared plugin-change routine, so both must run on one object, define() first. Only
// PluginChange::Uninstall makes this command an uninstall.
class UninstallCommand : public Command {
public:
    const char* name() const override { return "uninstall"; }
    const char* description() const override { return "Uninstall a plugin from the named servers"; }
    void define(CLI::App& command) override {
        define_batch_arguments(command, arguments_, "Every listed server that has a key");
    }
    int execute(Session& session) override { return run_plugin_change(session, arguments_, PluginChange::Uninstall); }

private:
    BatchArguments arguments_;
};

}  // namespace

std::unique_ptr<Command> make_uninstall_command() { return std::make_unique<UninstallCommand>(); }

}  // namespace upm::cli
