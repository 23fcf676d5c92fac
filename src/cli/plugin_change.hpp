#pragma once
// What install and uninstall share: their arguments and the batch they run.

#include <CLI/App.hpp>
#include <string>
#include <vector>

#include "cli/batch.hpp"
#include "cli/session.hpp"

namespace upm::cli {

struct BatchArguments {
    std::string plugin_id;
    std::vector<std::string> servers;
    bool all_servers = false;
    int jobs = kDefaultJobs;
};

// PLUGIN_ID SERVER... --all-servers --jobs N
void define_batch_arguments(CLI::App& command, BatchArguments& arguments, const char* all_servers_help);

enum class PluginChange { Install, Uninstall };

// As the plugin window's "安装插件" / "卸载插件" for each server: the change, then the server's
// plugin list asked for again as the window refills it; ok is the change's own outcome.
int run_plugin_change(Session& session, const BatchArguments& arguments, PluginChange change);

}  // namespace upm::cli
