// Saves onto a disk that refuses them, through the windows the user clicks: a full tmpfs and a
// read-only one. The user is told "保存失败" with the error icon, and the file that was there
// before is still there byte for byte, with no temporary file left beside it.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/settings.hpp"
#include "gui/file_chooser.hpp"
#include "gui/main_window.hpp"
#include "gui/server_key_window.hpp"
#include "qt_test_environment.hpp"
#include "recording_ui.hpp"
#include "small_file_system.hpp"
#include "temp_dir.hpp"
#include "widget_lookup.hpp"

namespace upm {
namespace {

using upm::testing::child;

namespace fs = std::filesystem;
using testing::RecordedMessage;
using testing::RecordingClipboard;
using testing::RecordingUserInterface;
using testing::SmallFileSystem;
using testing::names_in;
using testing::TempDir;

// GBK bytes, two for each of the four characters, written as escapes so that the source file's own
// encoding does not matter.
const Text kSaveFailed = "\xB1\xA3\xB4\xE6\xCA\xA7\xB0\xDC";  // 保存失败

// The values differ from the new-id, new-key and /games/new/ that the tests enter, so a write that
// got through would show in the byte comparison.
const std::string kOldSettings =
    "[\xD5\xCB\xBB\xA7\xD0\xC5\xCF\xA2]\r\nAPPID=old-id\r\nAPPKEY=old-key\r\n"  // [账户信息]
    "[\xD3\xCE\xCF\xB7\xC4\xBF\xC2\xBC]\r\n\xC2\xB7\xBE\xB6=/old/\r\n";         // [游戏目录] 路径
const std::string kOldPluginFile =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<PluginsManager>\r\n  <appid>1</appid>\r\n"
    "  <appkey>k</appkey>\r\n  <serverKey>old-server-key</serverKey>\r\n</PluginsManager>";

// Answers at once with the preset path, where a real dialog would wait for a user. An answer that
// was never set is still returned as a choice, an empty one, not as a cancelled dialog.
class OneAnswerChooser : public gui::GameFileChooser {
public:
    std::optional<QString> choose(const gui::FileChoice&) override { return answer; }
    QString answer;
};

enum class Refusal { Full, ReadOnly };

struct Case {
    const char* name;
    Refusal refusal;
};
const Case kRefusals[] = {{"full", Refusal::Full}, {"read-only", Refusal::ReadOnly}};

// Puts the disk into the refusing state and tells whether that worked; without it a save could
// succeed and the test would prove nothing.
bool refuse(SmallFileSystem& disk, Refusal refusal) {
    return refusal == Refusal::Full ? disk.fill() : disk.make_read_only();
}

// The main window's two settings writes, each on a program folder that lives on the small disk.
using SettingsWrite = std::function<void(gui::MainWindow&, OneAnswerChooser&)>;

// Setting the text and calling click() work on a window that was never shown, and the click's
// directly connected handlers have run by the time it returns.
void save_the_account(gui::MainWindow& window, OneAnswerChooser&) {
    child<QLineEdit>(window, "编辑框_APPID")->setText(QStringLiteral("new-id"));
    child<QLineEdit>(window, "编辑框_APPKEY")->setText(QStringLiteral("new-key"));
    child<QPushButton>(window, "按钮_保存配置")->click();
}

void choose_a_directory(gui::MainWindow& window, OneAnswerChooser& chooser) {
    // Set before the click, because the chooser is asked while the click is handled.
    chooser.answer = QStringLiteral("/games/new/Unturned.exe");
    child<QPushButton>(window, "按钮1")->click();
}

// Runs one write against each kind of refusal, with a new disk, window and recorder every time, so
// nothing carries over from the full disk to the read-only one. The write is passed in because the
// checks afterwards are the same for both.
void expect_settings_write_refused(const SettingsWrite& write) {
    for (const Case& c : kRefusals) {
        SCOPED_TRACE(c.name);
        SmallFileSystem disk;
        // The skip returns from this helper only, as a failed ASSERT_TRUE does. That ends the test
        // too, since the callers do nothing after the call.
        if (!disk.mounted()) GTEST_SKIP() << disk.why_not();
        TempDir file_writer;
        fs::create_directory(disk.path() / "Config");
        const fs::path settings = disk.path() / "Config" / "Config.ini";
        fs::copy_file(file_writer.write("Config.ini", kOldSettings), settings);
        // The old file has to be in place before this, while the disk still takes writes.
        ASSERT_TRUE(refuse(disk, c.refusal));

        app::AppState state;
        RecordingUserInterface ui;
        RecordingClipboard clipboard;
        OneAnswerChooser chooser;
        gui::MainWindow window(state, ui, clipboard, chooser, gui::MainWindowSetup{disk.path()});
        ui.messages.clear();  // of the creation sequence's service steps
        write(window, chooser);

        // Compares the whole list, so a second message fails the test as well as a missing one.
        // The reason is left out here and only has to be non-empty below.
        EXPECT_EQ(ui.without_reasons(), (std::vector<RecordedMessage>{{kSaveFailed, MessageIcon::Error}}));
        // The empty() test comes first because the EXPECT above does not stop the test, and
        // front() on an empty list is undefined.
        EXPECT_FALSE(ui.messages.empty() || ui.messages.front().reason.empty()) << "a failed save says why";
        EXPECT_EQ(TempDir::read(settings), kOldSettings);
        // No temporary file is left; the settings writes' lock file may stay (it is meant to).
        std::vector<std::string> names = names_in(disk.path() / "Config");
        // Erasing a name that is not there changes nothing, so the check below passes with or
        // without the lock file, while any other extra name fails it.
        std::erase(names, app::settings_lock_path(settings).filename().string());
        EXPECT_EQ(names, std::vector<std::string>{"Config.ini"});
    }
}

TEST(SettingsOnARefusingDisk, AccountSaveSaysSaveFailedAndKeepsTheFile) {
    expect_settings_write_refused(save_the_account);
}

TEST(SettingsOnARefusingDisk, DirectoryChoiceSaysSaveFailedAndKeepsTheFile) {
    expect_settings_write_refused(choose_a_directory);
}

// The same promise for the plugin file, made through the key window. Its folder is created and
// filled before the disk starts refusing.
TEST(PluginManagerFileOnARefusingDisk, KeyWindowSaysSaveFailedAndKeepsTheFile) {
    for (const Case& c : kRefusals) {
        SCOPED_TRACE(c.name);
        SmallFileSystem disk;
        if (!disk.mounted()) GTEST_SKIP() << disk.why_not();
        const fs::path rocket = disk.path() / "Servers" / "A" / "Rocket";
        fs::create_directories(rocket);
        TempDir file_writer;
        const fs::path file = rocket / "Rocket.Velmora.Plugins.xml";
        fs::copy_file(file_writer.write("p.xml", kOldPluginFile), file);
        ASSERT_TRUE(refuse(disk, c.refusal));

        const service::Account account{"10001", "abc"};
        const servers::ServerEntry server{"A", disk.path().native() + "/Servers/A", "", disk.path() / "Servers/A"};
        RecordingUserInterface ui;
        // Declared before the window, whose callback refers to it, so it outlives the window.
        int refreshes = 0;
        gui::ServerKeyWindow window(account, server, disk.path(), ui, [&] { ++refreshes; });
        // Shown, unlike the main window above, because this test sends key and mouse events to the
        // widgets instead of setting the text and calling click().
        window.show();
        auto* edit = child<QLineEdit>(window, "编辑框1");
        QTest::keyClicks(edit, QStringLiteral("new-server-key"));
        QTest::mouseClick(child<QPushButton>(window, "按钮1"), Qt::LeftButton);

        EXPECT_EQ(ui.without_reasons(), (std::vector<RecordedMessage>{{kSaveFailed, MessageIcon::Error}}));
        EXPECT_FALSE(ui.messages.empty() || ui.messages.front().reason.empty()) << "a failed save says why";
        EXPECT_EQ(refreshes, 1);  // the list is refreshed after every write that was tried
        EXPECT_EQ(TempDir::read(file), kOldPluginFile);
        // No lock file is allowed for here: the plugin file must be the only name in the folder.
        EXPECT_EQ(names_in(rocket), std::vector<std::string>{"Rocket.Velmora.Plugins.xml"});
    }
}

}  // namespace
}  // namespace upm
