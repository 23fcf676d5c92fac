// install PLUGIN_ID SERVER... | --all-servers: "安装插件" on each server.

#include "cli/command.hpp"
#include "cli/plugin_change.hpp"

namespace upm::cli {
namespace {

// Holds nothing but the parsed arguments: define binds arguments_ to the parser, which fills it
// before execute reads it, so the object has to outlive the parse.
class InstallCommand : public Command {
public:
    const char* name() const override { return "install"; }
    const char* description() const override { return "Install a plugin on the named servers"; }
    void define(CLI::App& command) override {
        define_batch_arguments(command, arguments_, "Every listed server that has a key");
    }
    // Returns the batch's exit code, or the selection's when no batch could start.
    int execute(Session& session) override { return run_plugin_change(session, arguments_, PluginChange::Install); }

private:
    BatchArguments arguments_;
};

}  // namespace

std::unique_ptr<Command> make_install_command() { return std::make_unique<InstallCommand>(); }

}  // namespace upm::cli
