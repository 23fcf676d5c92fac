// PluginSetDialog ("应用到其他服务器…") against the stand-in service, on the offscreen platform:
// Main's plugins (1 and 3) given to S1 (none) and S2 (3 and 5); NoKey has no key.

#include "gui/plugin_set_dialog.hpp"

#include <QApplication>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <map>
#include <memory>

#include "gui/server_plugin_window.hpp"
#include "service_window_support.hpp"

namespace upm::testing {
namespace {

using gui::PluginSetDialog;
using Texts = std::vector<std::string>;
using Calls = std::map<std::string, Texts>;

// An empty key makes the "server without a key" entry that several tests rely on; name and both
// path forms always agree.
servers::ServerEntry server(const char* name, const char* key) {
    return {name, std::string("/srv/game/Servers/") + name, key, std::filesystem::path("/srv/game/Servers") / name};
}

class PluginSetWindow : public ServiceFixture {
protected:
    static void SetUpTestSuite() { ensure_application(); }
    void SetUp() override {
        ServiceFixture::SetUp();
        set_lists();
    }
    // Plugins are compared with srvkey01, the template: what it has and the target lacks is
    // installed, and what only the target has is uninstalled. For k2 with 3 and 5 against 1 and 3,
    // that is install 1, uninstall 5 and leave 3 alone.
    void set_lists() const {
        service.set_data(
            R"({"servers": {"srvkey01": [{"id": "1"}, {"id": "3"}], "k1": [], "k2": [{"id": "3"}, {"id": "5"}]}})");
    }

    std::unique_ptr<PluginSetDialog> make_dialog() {
        return std::make_unique<PluginSetDialog>(
            account, server("Main", "srvkey01"),
            std::vector<servers::ServerEntry>{server("S1", "k1"), server("S2", "k2"), server("NoKey", "")}, settings,
            ui);
    }
    // Shown, with its first plan made.
    std::unique_ptr<PluginSetDialog> open_dialog() {
        auto dialog = make_dialog();
        dialog->show();
        // Planning ends either with the apply button enabled or with a message, so both end the
        // wait; a failed plan would otherwise use up the 10 seconds. EXPECT is used because ASSERT
        // can't return from a function that has a value to return.
        EXPECT_TRUE(QTest::qWaitFor([&] { return apply_button(*dialog).isEnabled() || !ui.messages.empty(); }, 10000));
        return dialog;
    }

    static QTreeWidget& list_of(PluginSetDialog& dialog) {
        return *dialog.findChild<QTreeWidget*>(QStringLiteral("列表_服务器"));
    }
    static QPushButton& apply_button(PluginSetDialog& dialog) {
        return *dialog.findChild<QPushButton*>(QStringLiteral("按钮_应用"));
    }
    static QProgressBar& progress_of(PluginSetDialog& dialog) {
        return *dialog.findChild<QProgressBar*>(QStringLiteral("进度条_应用"));
    }

    // Each server key's requests, "endpoint" or "endpoint pluginId", /sort left out.
    Calls calls_by_key() const {
        // Grouped by key because the servers are worked on at the same time: the order between two
        // servers isn't fixed, but the order within one is, and it is compared.
        Calls out;
        for (const auto& r : service.requests()) {
            if (r.endpoint == "sort") continue;
            const auto field = [&](const std::string& name) -> std::string {
                // With "serverKey=k1&pluginId=5", "serverKey" is found at 0, its value starts at
                // 10 and the '&' at 12 gives "k1".
                const auto at = r.query.find(name + "=");
                if (at == std::string::npos) return "";
                const auto start = at + name.size() + 1;
                // For the last field there is no '&', so the count is npos less start, which
                // substr cuts to the rest of the query.
                return r.query.substr(start, r.query.find('&', start) - start);
            };
            const std::string plugin = field("pluginId");
            out[field("serverKey")].push_back(r.endpoint + (plugin.empty() ? "" : " " + plugin));
        }
        return out;
    }

    RecordingClipboard clipboard;
};

TEST_F(PluginSetWindow, ListsTheOtherServersPlansTheCheckedOnesAndAppliesExactlyThePlan) {
    auto dialog = open_dialog();
    EXPECT_EQ(dialog->windowTitle().toStdString(), "应用到其他服务器");
    auto& list = list_of(*dialog);
    EXPECT_EQ(headers_of(list), (Texts{"服务器", "安装", "卸载", "结果"}));
    EXPECT_EQ(rows_of(list), (std::vector<Texts>{{"S1", "1, 3", "", ""}, {"S2", "1", "5", ""}, {"NoKey", "", "", ""}}));
    EXPECT_EQ(list.topLevelItem(0)->checkState(0), Qt::Checked);
    EXPECT_EQ(list.topLevelItem(1)->checkState(0), Qt::Checked);
    EXPECT_EQ(list.topLevelItem(2)->checkState(0), Qt::Unchecked) << "a server without a key is not checked";
    EXPECT_EQ(calls_by_key(), (Calls{{"srvkey01", {"getEPlugin"}}, {"k1", {"getEPlugin"}}, {"k2", {"getEPlugin"}}}));

    service.clear_record();
    set_lists();
    // The checks follow without a wait because click() returns only when the whole run is over.
    apply_button(*dialog).click();
    // Each install is sent as an uninstall and then an install of the same plugin, while a plain
    // removal is one request. Plugin 3 on k2 is in both lists and gets none.
    EXPECT_EQ(calls_by_key(),
              (Calls{{"k1", {"unInstallPlugin 1", "installPlugin 1", "unInstallPlugin 3", "installPlugin 3"}},
                     {"k2", {"unInstallPlugin 1", "installPlugin 1", "unInstallPlugin 5"}}}));
    EXPECT_EQ(column_of(list, 3), (Texts{"已完成", "已完成", ""}));
    // Two installs for S1, plus one install and one uninstall for S2, make 4 changes, although
    // they take 7 requests.
    EXPECT_EQ(progress_of(*dialog).maximum(), 4);  // one a change
    EXPECT_EQ(progress_of(*dialog).value(), 4);
    EXPECT_FALSE(apply_button(*dialog).isEnabled()) << "a plan is done once";
    EXPECT_TRUE(ui.messages.empty()) << "outcomes are in the list, not in boxes";
}

TEST_F(PluginSetWindow, AnotherChoiceNeedsAnotherPlanAndAServerWithoutAKeyIsNotAsked) {
    auto dialog = open_dialog();
    auto& list = list_of(*dialog);
    // Changing a check mark drops the plan for all rows, so what is applied can't differ from what
    // is checked.
    list.topLevelItem(0)->setCheckState(0, Qt::Unchecked);
    EXPECT_FALSE(apply_button(*dialog).isEnabled());
    EXPECT_EQ(column_of(list, 1), (Texts{"", "", ""}));

    service.clear_record();
    set_lists();
    list.topLevelItem(2)->setCheckState(0, Qt::Checked);
    dialog->findChild<QPushButton*>(QStringLiteral("按钮_查看计划"))->click();
    // S1 is unchecked and stays blank; NoKey is checked but gets its reason in the result column
    // instead of a plan.
    EXPECT_EQ(rows_of(list),
              (std::vector<Texts>{{"S1", "", "", ""}, {"S2", "1", "5", ""}, {"NoKey", "", "", "请填写服务器秘钥"}}));
    // The template is asked again for the new plan. Neither k1 nor an empty key appears, so no
    // request went out for S1 or NoKey.
    EXPECT_EQ(calls_by_key(), (Calls{{"srvkey01", {"getEPlugin"}}, {"k2", {"getEPlugin"}}}));
    // One server with changes is enough to enable applying, even beside a row that couldn't be
    // planned.
    EXPECT_TRUE(apply_button(*dialog).isEnabled());
}

TEST_F(PluginSetWindow, ALikeListThatFailsPlansNothingAndSaysWhy) {
    service.set_faults(R"({"getEPlugin": {"status": 500, "body": "busy", "count": 1}})");
    auto dialog = open_dialog();
    EXPECT_EQ(messages_of(ui),
              (std::vector<Message>{
                  {"没有得到模板服务器的插件列表，没有计划任何更改：获取插件列表失败！", MessageIcon::Error}}));
    // A single getEPlugin is the template's own; a target's request would have added another.
    EXPECT_EQ(service.endpoints(), (Texts{"sort", "getEPlugin"})) << "no target was asked";
    EXPECT_FALSE(apply_button(*dialog).isEnabled());
    EXPECT_EQ(column_of(list_of(*dialog), 1), (Texts{"", "", ""}));
}

TEST_F(PluginSetWindow, AServerWithoutAKeyGivesNoPlanAndNothingIsSent) {
    // Built directly because make_dialog always gives the template a key. The wait is for the
    // message, as no plan can enable the button.
    PluginSetDialog dialog(account, server("PvP", ""), {server("S1", "k1")}, settings, ui);
    dialog.show();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !ui.messages.empty(); }, 10000));
    EXPECT_EQ(messages_of(ui),
              (std::vector<Message>{{"作为模板的服务器没有秘钥，没有发送任何请求：PvP", MessageIcon::Warning}}));
    EXPECT_TRUE(service.requests().empty());
    EXPECT_FALSE(apply_button(dialog).isEnabled());
}

TEST_F(PluginSetWindow, AServerThatFailsMidWayStopsAloneAndSaysWhy) {
    auto dialog = open_dialog();
    service.clear_record();
    // S1's key is gone from the service since the plan: its first install is refused ("1003").
    service.set_data(R"({"servers": {"srvkey01": [{"id": "1"}, {"id": "3"}], "k2": [{"id": "3"}, {"id": "5"}]}})");
    apply_button(*dialog).click();
    EXPECT_EQ(column_of(list_of(*dialog), 3),
              (Texts{"插件 1：插件安装失败!；这台服务器其余的更改没有进行", "已完成", ""}));
    // The refused install of plugin 1 keeps S1 from starting on plugin 3, while S2 still sends all
    // of its requests.
    EXPECT_EQ(calls_by_key(), (Calls{{"k1", {"unInstallPlugin 1", "installPlugin 1"}},
                                     {"k2", {"unInstallPlugin 1", "installPlugin 1", "unInstallPlugin 5"}}}));
    // The bar reaches its end although plugin 3 was never tried on S1, so changes given up are
    // counted too.
    EXPECT_EQ(progress_of(*dialog).value(), progress_of(*dialog).maximum());
    EXPECT_TRUE(ui.messages.empty());
    // The reason beside the message, on the outcome's tooltip.
    EXPECT_TRUE(
        list_of(*dialog).topLevelItem(0)->toolTip(3).endsWith(QStringLiteral("/apply/installPlugin：服务回答 1003")))
        << list_of(*dialog).topLevelItem(0)->toolTip(3).toStdString();
    EXPECT_EQ(list_of(*dialog).topLevelItem(1)->toolTip(3), QString());
}

TEST_F(PluginSetWindow, ClosedDuringTheRunEachServersChangeUnderWayFinishesAndNoneBegins) {
    auto dialog = open_dialog();
    service.clear_record();
    set_lists();
    // Both servers run at once; each one's first install waits at the service until released.
    service.set_faults(R"({"installPlugin": {"hold": true}})");
    // Turns null if the dialog is destroyed, so the timer's handler can tell before it touches it.
    QPointer<PluginSetDialog> open(dialog.get());
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        int installs = 0;
        for (const auto& r : service.requests()) installs += r.endpoint == "installPlugin";
        // Waits until both installs have reached the service. Once the dialog is hidden, later
        // ticks return here, so the close and the release happen once.
        if (installs < 2 || !open || !open->isVisible()) return;
        open->reject();  // the user closes the dialog while both installs are under way
        service.release_held();
    });
    // Started before the click because click() doesn't return until the run ends; the ticks arrive
    // from the events handled during it.
    watch.start(10);
    apply_button(*dialog).click();
    watch.stop();
    EXPECT_FALSE(dialog->isVisible());
    // The installs under way were completed, but S1's plugin 3 and the uninstall of 5 on S2 never
    // began.
    EXPECT_EQ(calls_by_key(), (Calls{{"k1", {"unInstallPlugin 1", "installPlugin 1"}},
                                     {"k2", {"unInstallPlugin 1", "installPlugin 1"}}}));
    EXPECT_EQ(column_of(list_of(*dialog), 3), (Texts{"", "", ""})) << "nothing is shown after the close";
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(PluginSetWindow, ThePluginWindowsMenuOpensItForTheOtherServers) {
    gui::ServerPluginWindow window(account, server("Main", "srvkey01"), settings, ui, clipboard);
    // The source gives the servers unsorted and includes the window's own, so the final check
    // covers both the sorting and the leaving out.
    window.set_server_source([] {
        return std::vector<servers::ServerEntry>{server("S2", "k2"), server("Main", "srvkey01"), server("S1", "k1")};
    });
    QAction* item = menu_item(*window.plugin_menu(), QStringLiteral("应用到其他服务器…"));
    ASSERT_NE(item, nullptr);
    Texts listed;
    // Queued before the trigger, which doesn't return while the modal dialog is open; the handler
    // runs inside that dialog's event loop and its reject() lets trigger() return.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<PluginSetDialog*>(QApplication::activeModalWidget());
        // ASSERT leaves only this lambda; listed then stays empty and the last check fails as
        // well.
        ASSERT_NE(dialog, nullptr);
        listed = column_of(list_of(*dialog), 0);
        dialog->reject();
    });
    item->trigger();
    EXPECT_EQ(listed, (Texts{"S1", "S2"})) << "sorted by name, the window's own server left out";
}

}  // namespace
}  // namespace upm::testing
