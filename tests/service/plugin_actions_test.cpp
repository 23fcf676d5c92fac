// The plugin window's actions and the catalogue's counts, without a window.

#include "service/plugin_actions.hpp"

#include "recording_ui.hpp"
#include "service/plugin_views.hpp"
#include "service_test_support.hpp"

namespace upm::testing {
namespace {

// Runs the install action and the copying of a reload command against recording test objects, and
// checks the tally of free and other plugins on literal entries. The install tests read two
// ordered records after the call: the requests that reached the service and the messages shown.
// The last two tests need no account or service and so use no fixture.
class PluginActions : public ServiceFixture {};

TEST_F(PluginActions, InstallRemovesTheServersCopyFirst) {
    EXPECT_TRUE(service::install_plugin({account, settings, ui}, "2", server_key));
    EXPECT_EQ(service.endpoints(), (std::vector<std::string>{"sort", "unInstallPlugin", "sort", "installPlugin"}));
    EXPECT_EQ(messages_of(ui), (std::vector<Message>{{"插件卸载成功!", MessageIcon::Information},
                                                     {"插件安装成功!", MessageIcon::Information}}));
}

TEST_F(PluginActions, InstallOnceBegunSendsBothRequestsWhenTheCallerGoesMeanwhile) {
    bool gone = false;
    // Two requests on record are sort and unInstallPlugin, so gone turns true between the removal
    // and the install.
    ui.on_events = [&] {
        if (service.requests().size() >= 2) gone = true;  // the uninstall has gone out
    };
    service::install_plugin({account, settings, ui, [&] { return gone; }}, "2", server_key);
    // Were gone still false, the list below would prove nothing about a caller that left.
    ASSERT_TRUE(gone);
    EXPECT_EQ(service.endpoints(), (std::vector<std::string>{"sort", "unInstallPlugin", "sort", "installPlugin"}));

    service.clear_record();
    service::install_plugin({account, settings, ui, [] { return true; }}, "2", server_key);
    EXPECT_TRUE(service.endpoints().empty()) << "an install the caller no longer wants does not begin";
}

TEST(PluginCopy, ReloadCommandGoesToTheClipboardOnlyForAPlainId) {
    RecordingClipboard clipboard;
    RecordingUserInterface ui;
    service::copy_reload_command("7", clipboard, ui);
    service::copy_reload_command("7 /stop", clipboard, ui);
    EXPECT_EQ(clipboard.texts, std::vector<Text>{"/tovreload plugin 7"});
    EXPECT_EQ(messages_of(ui), (std::vector<Message>{{"插件ID无效!", MessageIcon::Warning}}));
}

TEST(PluginCounts, FreeIsZeroOrLessOrNotANumber) {
    // Prices 0, -1, abc and the empty one count as free, 9.9 and 12 do not: hence 4 and 2.
    const std::vector<service::PluginEntry> plugins = {
        {"1", "", "0", "", "", ""},   {"2", "", "9.9", "", "", ""}, {"3", "", "-1", "", "", ""},
        {"4", "", "abc", "", "", ""}, {"5", "", "12", "", "", ""},  {"6", "", "", "", "", ""},
    };
    EXPECT_EQ(service::count_plugins(plugins), (service::PluginCounts{4, 2}));
    EXPECT_EQ(service::count_plugins({}), (service::PluginCounts{0, 0}));
}

}  // namespace
}  // namespace upm::testing
