// Every failure says why in the window too: the message box shows the message exactly as before,
// and its details ("显示详细信息...") hold the reason. The boxes are the program's own
// (QtUserInterface), read and closed as they open.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "gui/catalogue_panel.hpp"
#include "gui/qt_user_interface.hpp"
#include "gui/server_key_window.hpp"
#include "local_servers.hpp"
#include "qt_test_environment.hpp"
#include "service/plugin_actions.hpp"
#include "service_test_support.hpp"
#include "temp_dir.hpp"
#include "widget_lookup.hpp"

namespace upm::testing {
namespace {

// Provokes failures in the catalogue, membership, install and key-saving code and checks what the
// real Qt message boxes say about them. A box is modal, so the call that opens it does not return
// until the box is closed; a BoxReader must therefore be running before the action starts. It
// copies each box into a Box and dismisses it, and the test examines the copies afterwards. The
// cases of the table share one fixture, whose account and settings are put back before each case
// applies its own change.
struct Box {
    std::string text;
    std::string details;
    bool details_button = false;  // Qt's "显示详细信息..." (or its English form without the translation)
};

// Reads each message box as it opens (text, details, whether it offers its details) and closes it.
class BoxReader {
public:
    BoxReader() {
        timer_.setInterval(5);
        // The timer keeps firing inside the box's own event loop, which is how a box can be read
        // while the code that opened it is still blocked.
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            Box read{box->text().toStdString(), box->detailedText().toStdString(), false};
            // Qt adds its details button with ActionRole, so the role identifies it whatever
            // language its caption is in.
            for (QAbstractButton* button : box->buttons())
                read.details_button = read.details_button || box->buttonRole(button) == QMessageBox::ActionRole;
            boxes.push_back(read);
            // Ends the box's event loop, letting the blocked call go on; a further box is picked
            // up by a later tick.
            box->accept();
        });
        timer_.start();
    }
    std::vector<Box> boxes;

private:
    QTimer timer_;
};

std::string without_ports(const std::string& text) {
    return std::regex_replace(text, std::regex(R"(127\.0\.0\.1:(?!1\b)\d+)"), "127.0.0.1:PORT");
}

class FailureDetails : public ServiceFixture {
protected:
    void SetUp() override {
        ServiceFixture::SetUp();
        gui::set_up_catalogue_list(list_);
    }
    // Reads account and settings at the time of the call, so a case's changes to them take effect.
    void fill_catalogue() { gui::fill_plugin_catalogue(account, settings, {list_, free_, paid_}, qt_ui_); }

    gui::QtUserInterface qt_ui_;
    QTreeWidget list_;
    QLabel free_;
    QLabel paid_;
    QLabel membership_;
};

TEST_F(FailureDetails, EachFailureShowsItsMessageWithTheReasonInTheDetails) {
    TempDir game;
    const auto plugin_file =
        game.write(std::filesystem::path("Servers") / "A" / "Rocket" / "Rocket.Velmora.Plugins.xml", "old");
    TlsServer tls(TlsCertificate::OtherName);
    struct Case {
        const char* name;
        std::function<void()> prepare;
        std::function<void()> act;
        const char* message;
        // Matched as a prefix, so an entry may stop where the wording is no longer fixed, as
        // "（transfer closed" does.
        std::string reason;  // the details' start, ports written PORT
    };
    const auto fault = [this](const char* json) { return [this, json] { service.set_faults(json); }; };
    const Case cases[] = {
        {"closed port", [this] { settings.base_url = "http://127.0.0.1:1/apply"; }, [this] { fill_catalogue(); },
         "获取插件列表失败！",
         "签名请求（/sort）失败，调用没有发送：http://127.0.0.1:1/apply/sort：711 发送请求失败! 连接被拒绝"},
        {"501", fault(R"({"getEPlugin": {"status": 501, "body": ""}})"), [this] { fill_catalogue(); },
         "获取插件列表失败！", "http://127.0.0.1:PORT/apply/getEPlugin：HTTP 状态 501 Not Implemented"},
        {"garbage 200", fault(R"({"getVipInfo": {"body": "<html>"}})"),
         [this] { gui::show_membership(account, settings, membership_, qt_ui_); }, "获取会员信息失败！",
         "http://127.0.0.1:PORT/apply/getVipInfo：响应不是有效的 JSON（6 字节）"},
        {"cut body", fault(R"({"getEPlugin": {"cut": 10}})"), [this] { fill_catalogue(); }, "获取插件列表失败！",
         "http://127.0.0.1:PORT/apply/getEPlugin：713 读取数据失败! 响应内容不完整，连接提前结束（transfer closed"},
        {"service code with message", [this] { account.app_key = "wrong"; }, [this] { fill_catalogue(); },
         "获取插件列表失败！", "http://127.0.0.1:PORT/apply/getEPlugin：服务返回 code 401：账户无效"},
        {"unknown plugin", nullptr,
         [this] {
             // The first box expected from this install reports its unInstallPlugin call, hence
             // the uninstall message.
             service::install_plugin({account, settings, qt_ui_}, "999", server_key);
         },
         "插件卸载失败!", "http://127.0.0.1:PORT/apply/unInstallPlugin：服务回答 1002"},
        {"TLS name mismatch",
         [&] {
             // The server's own CA file goes with its address, so that the host name is what fails
             // the check.
             settings.base_url = tls.url("/apply");
             settings.ca_file = tls.ca_file();
         },
         [this] { fill_catalogue(); }, "获取插件列表失败！",
         "签名请求（/sort）失败，调用没有发送：https://127.0.0.1:PORT/apply/sort：711 发送请求失败! TLS 连接失败"
         "（SSL: no alternative certificate subject name matches target host name '127.0.0.1'）"},
        {"unwritable file",
         [&] {
             namespace fs = std::filesystem;
             // Replaces the permissions set when the file was written, leaving it readable but not
             // writable.
             fs::permissions(plugin_file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
         },
         [&] {
             const servers::ServerEntry server{"A", "", "", game / "Servers" / "A"};
             gui::ServerKeyWindow window(account, server, game.path(), qt_ui_, nullptr);
             window.show();
             child<QLineEdit>(window, "编辑框1")->setText(QStringLiteral("new-key"));
             child<QPushButton>(window, "按钮1")->click();
         },
         "保存失败", plugin_file.string() + ": "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Earlier cases leave a wrong key, another address or a CA file behind; resetting after
        // prepare would undo the case's own setup.
        service.clear_record();
        account = {kAppId, kAppKey};
        settings.base_url = service.base_url();
        settings.ca_file.clear();
        // An empty std::function throws when called, and the unknown-plugin case has no
        // preparation.
        if (c.prepare) c.prepare();
        BoxReader reader;
        c.act();
        // Stops here when no box opened, because front() on an empty vector is undefined.
        ASSERT_FALSE(reader.boxes.empty());
        const Box& box = reader.boxes.front();
        EXPECT_EQ(box.text, c.message) << "the message itself is unchanged";
        EXPECT_TRUE(without_ports(box.details).starts_with(c.reason)) << box.details;
        EXPECT_TRUE(box.details_button);
        EXPECT_EQ(box.details.find(kAppKey), std::string::npos);
    }
}

TEST_F(FailureDetails, ABoxWithoutAReasonOffersNoDetails) {
    BoxReader reader;
    service::install_plugin({account, settings, qt_ui_}, "2", server_key);
    // A successful install opens two boxes, the success message being the second.
    ASSERT_EQ(reader.boxes.size(), 2u);
    for (const Box& box : reader.boxes) {
        EXPECT_EQ(box.details, "");
        EXPECT_FALSE(box.details_button);
    }
    EXPECT_EQ(reader.boxes[1].text, "插件安装成功!");
}

}  // namespace
}  // namespace upm::testing
