#pragma once
// The five calls of the plugin service. Each signs first (one /sort request), then sends its own
// request; success and failure show only in the records and the message boxes they show. With
// no service set, none goes out: each shows the missing-service warning instead of its failure.

#include <vector>

#include "service/pending_call.hpp"
#include "service/plugin_entry.hpp"
#include "service/service_context.hpp"

namespace upm::service {

// Append the answer's "PluginList" records when "code" reads "200"; otherwise "获取插件列表失败！".
void fetch_plugin_catalogue(const ServiceContext& context, std::vector<PluginEntry>& list);
// The plugins the service holds for the server with this key, each with "enable".
void fetch_server_plugins(const ServiceContext& context, const Text& server_key, std::vector<PluginEntry>& list);
// The same call and messages as fetch_plugin_catalogue, reading only what the catalogue list
// shows (id, pluginName, price); author and describe stay empty.
void fetch_catalogue_listing(const ServiceContext& context, std::vector<PluginEntry>& list);

// Fills info from "data[0]" when "code" reads "0"; otherwise "获取会员信息失败！".
void fetch_membership(const ServiceContext& context, MembershipInfo& info);

// The catalogue listing and the membership call started without waiting, so that both are in
// flight at once; finish() waits for the answer, then shows and reads it as the calls above do.
class PendingCatalogueListing {
public:
    explicit PendingCatalogueListing(const ServiceContext& context);
    void finish(std::vector<PluginEntry>& list);
    bool advance() { return call_.advance(); }

private:
    const ServiceContext& context_;
    PendingSignedCall call_;
};

class PendingMembership {
public:
    explicit PendingMembership(const ServiceContext& context);
    void finish(MembershipInfo& info);
    bool advance() { return call_.advance(); }

private:
    const ServiceContext& context_;
    PendingSignedCall call_;
};

// The answer "0000" or "0001" is success ("插件安装成功!" / "插件卸载成功!", information), anything
// else failure ("插件安装失败!" / "插件卸载失败!", error). True on success; false on failure and
// when the request did not go out or its caller is gone.
bool request_install(const ServiceContext& context, const Text& plugin_id, const Text& server_key);
bool request_uninstall(const ServiceContext& context, const Text& plugin_id, const Text& server_key);

}  // namespace upm::service
