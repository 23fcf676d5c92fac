/*
 * Checks the server list, the module captions and the key window against real files in a temporary
 * game directory, on an offscreen display. A test writes server folders, refresh_server_list()
 * turns them into rows, and server_entry_of() gives back the entry bound to a row, which is also
 * what a key window is opened with. The Windows fixture creates the one QApplication before any
 * widget exists. KeyWindow adds an open window for server "A" and records its messages and its
 * calls to refresh the list. Texts inside the program are code page 936 bytes while the files are
 * UTF-8, so many expected values are written as bytes.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTest>
#include <QTextDocument>
#include <QTreeWidget>
#include <cctype>
#include <filesystem>
#include <memory>
#include <vector>

#include "gui/module_status_labels.hpp"
#include "gui/server_key_window.hpp"
#include "gui/server_list.hpp"
#include "servers/fixed_names.hpp"
#include "text/file_tests.hpp"
#include "recording_ui.hpp"
#include "links.hpp"
#include "platform.hpp"
#include "temp_dir.hpp"

namespace upm::gui {
namespace {

namespace fs = std::filesystem;
using testing::RecordedMessage;
using testing::RecordingUserInterface;
using testing::TempDir;

// A plugin settings file with a key and nothing else. The key is inserted as raw UTF-8 bytes
// without escaping, and there are no appid or appkey elements, so a save has to add them.
std::string key_file(std::string_view key) {
    return "<PluginsManager>\r\n  <serverKey>" + std::string(key) + "</serverKey>\r\n</PluginsManager>";
}

class Windows : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Static because QApplication keeps references to argc and argv for as long as it lives,
        // which here is until the process ends.
        static int argc = 1;
        static char name[] = "server_windows_test";
        static char* argv[] = {name, nullptr};
        // Never a real display, even when run by hand.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        // Qt allows one application object in a process, so a suite that runs later uses the one
        // already there.
        if (!QApplication::instance()) new QApplication(argc, argv);
    }
    TempDir game_;
    Text game_dir() const { return text::text_from_path(game_.path() / ""); }  // with its separator
    // The system's own separator, as the program joins the game directory and its folders.
    static QString separator() {
        return QString::fromLatin1(servers::kSeparator.data(), static_cast<qsizetype>(servers::kSeparator.size()));
    }
};

TEST_F(Windows, RefreshBindsEachRowToItsEntryAndMasksTheKey) {
    game_.write("Servers/Alpha/Rocket/Rocket.Velmora.Plugins.xml", key_file("secret"));
    game_.mkdir("Servers/Beta");
    // The key is two characters, six bytes in the file's UTF-8. The entry below holds it as four
    // bytes of code page 936, and the mask has two characters: it counts characters, not bytes.
    game_.write(fs::path(u8"Servers/\u670D\u52A1/Rocket/Rocket.Velmora.Plugins.xml"),
                key_file("\xE4\xB8\xAD\xE6\x96\x87"));  // folder 服务, key 中文
    QTreeWidget list;
    list.setColumnCount(3);
    // A leftover row that is also the current one, so the refresh has both an old row and an old
    // selection to get rid of.
    auto* stale = new QTreeWidgetItem(&list, {QStringLiteral("old"), QStringLiteral("old"), QStringLiteral("x")});
    list.setCurrentItem(stale);

    refresh_server_list(list, game_dir());

    ASSERT_EQ(list.topLevelItemCount(), 3);
    EXPECT_TRUE(list.updatesEnabled());
    EXPECT_EQ(list.currentItem(), nullptr);
    // Taken from the list's own style, since the masking character differs between styles.
    const QChar mask(static_cast<char16_t>(list.style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter)));
    struct Expected {
        QString name;
        Text key;
        QString shown;
    } expected[] = {
        {QStringLiteral("Alpha"), "secret", QString(6, mask)},
        {QStringLiteral("Beta"), "", QString()},
        {QStringLiteral("服务"), "\xD6\xD0\xCE\xC4", QString(2, mask)},
    };
    // Rows are looked up by name because their order is not part of the check. The count shows
    // that each of the three was found; a row with an unexpected name would otherwise be passed
    // over in silence.
    int matched = 0;
    for (int i = 0; i < list.topLevelItemCount(); ++i) {
        const auto* item = list.topLevelItem(i);
        for (const auto& e : expected) {
            if (item->text(0) != e.name) continue;
            SCOPED_TRACE(e.name.toStdString());
            ++matched;
            EXPECT_EQ(item->text(1), QString::fromStdString(game_dir()) + QStringLiteral("Servers") + separator() + e.name);
            EXPECT_EQ(item->text(2), e.shown);
            const auto entry = server_entry_of(*item);
            ASSERT_TRUE(entry.has_value());
            EXPECT_EQ(entry->key, e.key);
            EXPECT_EQ(entry->folder, game_ / "Servers" / fs::path(e.name.toStdU16String()));
            EXPECT_EQ(entry->path, game_dir() + "Servers" + Text(servers::kSeparator) + entry->name);
        }
    }
    EXPECT_EQ(matched, 3);
    // An item that the refresh did not make carries no entry, and the answer must be empty rather
    // than an entry with blank fields.
    QTreeWidgetItem foreign({QStringLiteral("x")});
    EXPECT_FALSE(server_entry_of(foreign).has_value());

    // A game directory that does not exist empties the list; the rows of the last directory must
    // not remain.
    refresh_server_list(list, game_dir() + "Missing/");
    EXPECT_EQ(list.topLevelItemCount(), 0);
}

// The RCON column: the port where the server's Rocket.config.xml enables RCON, nothing
// otherwise; the cell's tooltip says why, as plain text, and never holds the password.
TEST_F(Windows, RconColumnShowsThePortOnlyWhereRconIsEnabled) {
    const auto settings = [](std::string_view rcon) {
        return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<RocketSettings>\r\n  " + std::string(rcon) +
               "\r\n  <LanguageCode>en</LanguageCode>\r\n</RocketSettings>";
    };
    // One server folder and what its row should say. The name doubles as the folder's name and as
    // the key for finding the row.
    struct Case {
        const char* server;
        const char* file;  // under the server folder; nullptr: none
        std::string content;
        const char* shown;
        const char* why;  // UTF-8, in the tooltip
    };
    // RCON counts as enabled for "true" and for "1", and file, element and attribute names match
    // in any letter case. Without a Port attribute the column shows 27115. A port that is text, or
    // 70000, which is above the limit of 65535, leaves the cell empty even though Enabled is true.
    std::vector<Case> cases = {
        {"Enabled", "Rocket/Rocket.config.xml", settings(R"(<RCON Enabled="true" Port="28016" Password="pw-0451" />)"),
         "28016", "RCON 已启用，端口 28016"},
        {"DefaultPort", "Rocket/Rocket.config.xml", settings(R"(<RCON Enabled="true" Password="pw-0451" />)"), "27115",
         "RCON 已启用，端口 27115"},
        {"OtherCase", "rocket/ROCKET.CONFIG.XML", settings(R"(<rcon enabled="1" port="28020" password="pw-0451" />)"),
         "28020", "RCON 已启用，端口 28020"},
        {"Disabled", "Rocket/Rocket.config.xml",
         settings(R"(<RCON Enabled="false" Port="28017" Password="pw-0451" />)"), "", "没有启用 RCON"},
        {"NoFile", nullptr, "", "", "没有找到 RCON 设置文件"},
        {"NotXml", "Rocket/Rocket.config.xml", "<RocketSettings><RCON Enabled=\"true\" Password=\"pw-0451\"", "",
         "不是有效的 XML"},
        {"NoElement", "Rocket/Rocket.config.xml", settings("<AutomaticShutdown Enabled=\"false\" />"), "",
         "中没有 RCON 元素"},
        {"PortTooLarge", "Rocket/Rocket.config.xml",
         settings(R"(<RCON Enabled="true" Port="70000" Password="pw-0451" />)"), "", "RCON 端口无效"},
        {"PortText", "Rocket/Rocket.config.xml", settings(R"(<RCON Enabled="true" Port="abc" Password="pw-0451" />)"),
         "", "RCON 端口无效"},
        // A folder name that looks like markup stays text in the tooltip.
        {"&amp;Bold", "Rocket/Rocket.config.xml", "not xml at all", "", "&amp;Bold"},
    };
    // "<" and ">" cannot be in a Windows file name; every other system's file names may hold them.
    if (!upm::testing::kWindows) cases.push_back({"<b>Bold", "Rocket/Rocket.config.xml", "not xml at all", "", "<b>Bold"});
    for (const auto& c : cases) {
        if (c.file)
            game_.write(fs::path("Servers") / c.server / c.file, c.content);
        else
            game_.mkdir(fs::path("Servers") / c.server);
    }
    QTreeWidget list;
    list.setColumnCount(4);
    refresh_server_list(list, game_dir());
    ASSERT_EQ(list.topLevelItemCount(), static_cast<int>(cases.size()));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.server);
        const QTreeWidgetItem* row = nullptr;
        for (int i = 0; i < list.topLevelItemCount(); ++i)
            if (list.topLevelItem(i)->text(0) == QString::fromUtf8(c.server)) row = list.topLevelItem(i);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->text(3).toStdString(), c.shown);
        // A tooltip is shown as rich text when it looks like markup; what it shows is the text.
        QTextDocument shown_tooltip;
        // Reads the tooltip the way a user would see it. The folder "&amp;Bold" must be escaped to
        // "&amp;amp;Bold" to come out unchanged; put in raw, it would be shown as "&Bold" and the
        // search would fail.
        shown_tooltip.setHtml(row->toolTip(3));
        const std::string tooltip = shown_tooltip.toPlainText().toStdString();
        EXPECT_NE(tooltip.find(c.why), std::string::npos) << tooltip;
        EXPECT_EQ(tooltip.find("pw-0451"), std::string::npos);
        EXPECT_EQ(row->text(3).toStdString().find("pw-0451"), std::string::npos);
        if (c.file) {
            // Windows takes a name in any letter case, so the program may name the file as it looked for it.
            const auto as_compared = [](std::string name) {
                // The cast to unsigned char is needed because tolower() is undefined for negative
                // values, and the bytes of Chinese text are negative where char is signed.
                if (upm::testing::kWindows)
                    for (char& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
                return name;
            };
            // make_preferred() turns the "/" of the table into the system's separator, as the
            // tooltip shows the path.
            const fs::path file = game_ / "Servers" / c.server / fs::path(c.file).make_preferred();
            EXPECT_NE(as_compared(tooltip).find(as_compared(file.string())), std::string::npos) << "names the file";
        }
    }
}

TEST_F(Windows, ModuleCaptionsKeepTheVersionWhenNotInstalled) {
    QLabel state(QStringLiteral("未安装"));
    QLabel version(QStringLiteral("0.0.0.0"));
    show_module_status(state, version, game_dir());
    EXPECT_EQ(state.text(), QStringLiteral("未安装"));
    EXPECT_EQ(version.text(), QStringLiteral("0.0.0.0"));

    TempDir installed;
    installed.write("Modules/TovLib/Rocket.TovLib.dll", "MZ");
    // The version is made to look like markup, so that the label must show the tags as text.
    installed.write("Modules/TovLib/Rocket.tovlib.module", R"({"Version":"<b>1.2.3.4</b>"})");
    show_module_status(state, version, text::text_from_path(installed.path() / ""));
    EXPECT_EQ(state.text(), QStringLiteral("已安装"));
    EXPECT_EQ(version.text(), QStringLiteral("<b>1.2.3.4</b>"));
    EXPECT_EQ(version.textFormat(), Qt::PlainText);

    show_module_status(state, version, game_dir());
    EXPECT_EQ(state.text(), QStringLiteral("未安装"));
    EXPECT_EQ(version.text(), QStringLiteral("<b>1.2.3.4</b>"));
}

// Opens a key window on a server whose settings file already exists. Each test types into that
// window and reads the file, the messages and the refresh count.
class KeyWindow : public Windows {
protected:
    void SetUp() override {
        file_ = game_.write(fs::path("Servers") / "A" / "Rocket" / "Rocket.Velmora.Plugins.xml", key_file("old"));
        account_ = {"10001", "abc"};
        window_ = std::make_unique<ServerKeyWindow>(account_, server_a(), game_.path(), ui_, [this] { ++refreshes_; });
        window_->show();
    }
    template <typename W>
    W* child(const char* utf8_name) {
        return window_->findChild<W*>(QString::fromUtf8(utf8_name));
    }
    // Replaces the field's text and clicks "保   存". An empty key types nothing and tests saving a
    // blank field. The save has finished when this returns, as the callers read the file and the
    // messages at once.
    void type_and_save(const QString& key) {
        auto* edit = child<QLineEdit>("编辑框1");
        edit->clear();
        // Key events carry the text, so characters beyond ASCII are typed too.
        for (const QChar ch : key)
            QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(ch), Qt::NoModifier);
        QTest::mouseClick(child<QPushButton>("按钮1"), Qt::LeftButton);
    }

    // Must name the same folder that SetUp() writes to. The key "old" is also the one in the file,
    // which lets a test see that the window does not show it.
    servers::ServerEntry server_a() const {
        return {"A", game_dir() + "Servers" + Text(servers::kSeparator) + "A", "old", game_.path() / "Servers" / "A"};
    }

    service::Account account_;
    RecordingUserInterface ui_;
    int refreshes_ = 0;
    fs::path file_;
    // Declared last and so destroyed first, while the account, the ui and the counter it was given
    // still exist.
    std::unique_ptr<ServerKeyWindow> window_;
};

TEST_F(KeyWindow, HasItsCaptionGeometryAndControls) {
    EXPECT_EQ(window_->windowTitle(), QStringLiteral("填写服务器秘钥"));
    // The form's rectangle is the outer frame; the inside is fixed at what the frame leaves.
    EXPECT_EQ(window_->frameGeometry(), QRect(50, 50, 416, 114));
    // Equal minimum and maximum sizes are what keep the user from resizing the window.
    EXPECT_EQ(window_->minimumSize(), window_->maximumSize());
    EXPECT_EQ(window_->size(), window_->minimumSize());
    struct Control {
        const char* name;
        QRect geometry;
        QString caption;
        QString accessible;
    } controls[] = {
        {"透明标签1", {16, 16, 72, 24}, QStringLiteral("服务器秘钥："), QStringLiteral("服务器秘钥")},
        {"编辑框1", {88, 18, 304, 20}, QString(), QStringLiteral("服务器秘钥")},
        {"按钮2", {208, 48, 80, 32}, QStringLiteral("取   消"), QStringLiteral("取   消")},
        {"按钮1", {304, 48, 80, 32}, QStringLiteral("保   存"), QStringLiteral("保   存")},
    };
    for (const auto& c : controls) {
        SCOPED_TRACE(c.name);
        auto* widget = child<QWidget>(c.name);
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ(widget->geometry(), c.geometry);
        EXPECT_EQ(widget->accessibleName(), c.accessible);
        // Each control takes only the branch of its own class, so the caption is compared with a
        // label's text, a button's text or the field's content.
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            EXPECT_EQ(label->text(), c.caption);
        }
        if (auto* button = qobject_cast<QPushButton*>(widget)) {
            EXPECT_EQ(button->text(), c.caption);
        }
        if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
            // The server already has the key "old", yet the field starts empty: the stored key is
            // not put on the screen, not even masked.
            EXPECT_EQ(edit->text(), c.caption);
            EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
        }
    }
}

// Four saves in one window: a blank key, a good one, a file that cannot be written and a file that
// is gone. The messages add up, so each step checks the next index, and the refresh count goes 0,
// 1, 2, 2.
TEST_F(KeyWindow, SaveShowsEachOutcomeAndRefreshesAfterEveryWrite) {
    type_and_save(QString());
    EXPECT_EQ(ui_.messages,
              (std::vector<RecordedMessage>{{"\xC7\xEB\xCC\xEE\xD0\xB4\xB7\xFE\xCE\xF1\xC6\xF7\xC3\xD8\xD4\xBF",
                                             MessageIcon::None}}));  // 请填写服务器秘钥
    EXPECT_EQ(refreshes_, 0);

    // The key tests three things at once: the leading blank is kept, "中" is stored as UTF-8, and
    // "<" and "&" are escaped. The account's appid and appkey are written along with it.
    type_and_save(QStringLiteral(" 中<&"));
    ASSERT_EQ(ui_.messages.size(), 2u);
    EXPECT_EQ(ui_.messages[1], (RecordedMessage{"\xB1\xA3\xB4\xE6\xB3\xC9\xB9\xA6\xA3\xA1", MessageIcon::Information}));
    EXPECT_EQ(refreshes_, 1);
    EXPECT_EQ(TempDir::read(file_),
              "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<PluginsManager>\r\n  <appid>10001</appid>\r\n"
              "  <appkey>abc</appkey>\r\n  <serverKey> \xE4\xB8\xAD&lt;&amp;</serverKey>\r\n</PluginsManager>");

    namespace fs = std::filesystem;
    // With only read permission left, the write fails while the file is still there, unlike the
    // later step that removes it.
    fs::permissions(file_, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    type_and_save(QStringLiteral("new"));
    ASSERT_EQ(ui_.messages.size(), 3u);
    // The reason comes from the system and its wording varies, so it is left out of this
    // comparison; the next check covers only its beginning, the file's path.
    EXPECT_EQ(ui_.without_reasons()[2], (RecordedMessage{"\xB1\xA3\xB4\xE6\xCA\xA7\xB0\xDC", MessageIcon::Error}));  // 保存失败
    EXPECT_TRUE(ui_.messages[2].reason.starts_with(file_.string() + ": ")) << ui_.messages[2].reason;
    // The list is refreshed after a failed write too. Only the saves that never tried to write,
    // with a blank key or a missing file, leave the count alone.
    EXPECT_EQ(refreshes_, 2);
    EXPECT_NE(TempDir::read(file_).find("\xE4\xB8\xAD&lt;&amp;"), std::string::npos);

    // Windows deletes no file marked read-only.
    fs::permissions(file_, fs::perms::owner_write, fs::perm_options::add);
    fs::remove(file_);
    // Saving changes an existing settings file and does not create one: the file must still be
    // absent afterwards.
    type_and_save(QStringLiteral("new"));
    ASSERT_EQ(ui_.messages.size(), 4u);
    EXPECT_EQ(ui_.messages[3],
              (RecordedMessage{"\xB7\xFE\xCE\xF1\xC6\xF7\xC5\xE4\xD6\xC3\xCE\xC4\xBC\xFE\xB2\xBB\xB4\xE6\xD4\xDA",
                               MessageIcon::None}));  // 服务器配置文件不存在
    EXPECT_EQ(refreshes_, 2);
    EXPECT_FALSE(fs::exists(file_));
    EXPECT_TRUE(window_->isVisible());  // the window stays open after saving
}

// Enter in the key field saves as "保   存" does: the file is written and "保存成功！" shown.
TEST_F(KeyWindow, EnterInTheKeyFieldSaves) {
    const struct {
        const char* name;
        Qt::Key key;
    } cases[] = {{"Return", Qt::Key_Return}, {"keypad Enter", Qt::Key_Enter}};
    int saves = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto* edit = child<QLineEdit>("编辑框1");
        edit->clear();
        // Gives "k-Ret" and "k-key". With different keys, the second round cannot pass on what the
        // first one wrote.
        const QString key = QStringLiteral("k-") + QString::fromUtf8(c.name).left(3);
        QTest::keyClicks(edit, key);
        QTest::keyClick(edit, c.key);
        // One message for each key press, so an Enter that saved twice, through the field and
        // through a button, would fail here.
        ASSERT_EQ(ui_.messages.size(), static_cast<std::size_t>(++saves));
        EXPECT_EQ(ui_.messages.back(), (RecordedMessage{"\xB1\xA3\xB4\xE6\xB3\xC9\xB9\xA6\xA3\xA1",
                                                        MessageIcon::Information}));  // 保存成功！
        EXPECT_NE(TempDir::read(file_).find("<serverKey>" + key.toStdString() + "</serverKey>"), std::string::npos);
        EXPECT_TRUE(window_->isVisible());
    }
    EXPECT_EQ(refreshes_, saves);
}

TEST_F(KeyWindow, ALinkedFileSaysSaveFailedAndWritesNothing) {
    TempDir home;
    const auto bashrc = home.write(".bashrc", "export PATH\n");
    // A link cannot be created where a file already exists.
    fs::remove(file_);
    std::error_code error;
    upm::testing::create_symlink(bashrc, file_, error);
    // Windows makes a symbolic link only with a privilege or in developer mode.
    if (error && upm::testing::kWindows) GTEST_SKIP() << "this user cannot make a symbolic link: " << error.message();
    ASSERT_FALSE(error) << error.message();
    if (upm::testing::running_under_wine() && !fs::is_symlink(file_))
        GTEST_SKIP() << "Wine makes no link here: CreateSymbolicLinkW answers success and makes nothing, "
                        "junctions (FSCTL_SET_REPARSE_POINT) are not there, and a link made on the Linux side "
                        "shows to a Windows program as the file it points to";
    type_and_save(QStringLiteral("new"));
    EXPECT_EQ(ui_.without_reasons(),
              (std::vector<RecordedMessage>{{"\xB1\xA3\xB4\xE6\xCA\xA7\xB0\xDC", MessageIcon::Error}}));  // 保存失败
    // The link leads out of the server's folder. Writing through it would overwrite the target,
    // and replacing it would remove the link, so both the target's content and the link itself are
    // checked.
    EXPECT_EQ(TempDir::read(bashrc), "export PATH\n");
    EXPECT_TRUE(fs::is_symlink(file_));
}

TEST_F(KeyWindow, ClosesByAnyMeans) {
    struct Case {
        const char* name;
        std::function<void(ServerKeyWindow&)> close;
    } cases[] = {
        {"cancel button",
         [](ServerKeyWindow& w) {
             QTest::mouseClick(w.findChild<QPushButton*>(QStringLiteral("按钮2")), Qt::LeftButton);
         }},
        {"close box", [](ServerKeyWindow& w) { w.close(); }},
        {"escape", [](ServerKeyWindow& w) { QTest::keyClick(&w, Qt::Key_Escape); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each way of closing gets a window of its own, since the one before is already hidden.
        // The refresh callback does nothing because no key is saved.
        ServerKeyWindow window(account_, server_a(), game_.path(), ui_, [] {});
        window.show();
        c.close(window);
        EXPECT_FALSE(window.isVisible());
    }
}

TEST_F(KeyWindow, SavesIntoAFolderWhoseNameTheTextCannotCarry) {
    // The name ends in the emoji U+1F600, which code page 936 cannot hold, so the folder cannot be
    // found again from the entry's text fields.
    const fs::path folder = game_ / "Servers" / "S-\xF0\x9F\x98\x80";
    const auto file = game_.write(folder / "Rocket/Rocket.Velmora.Plugins.xml", key_file("old"));
    QTreeWidget list;
    refresh_server_list(list, game_dir());
    std::optional<servers::ServerEntry> entry;
    // Matches by the file system path in the entry, the only field that still carries the exact
    // name.
    for (int i = 0; i < list.topLevelItemCount(); ++i)
        if (auto e = server_entry_of(*list.topLevelItem(i)); e && e->folder == folder) entry = e;
    ASSERT_TRUE(entry.has_value());

    ServerKeyWindow window(account_, *entry, game_.path(), ui_, [] {});
    window.show();
    QTest::keyClicks(window.findChild<QLineEdit*>(QStringLiteral("编辑框1")), QStringLiteral("k1"));
    QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("按钮1")), Qt::LeftButton);
    ASSERT_FALSE(ui_.messages.empty());
    EXPECT_EQ(ui_.messages.back().icon, MessageIcon::Information);
    // Reading the file itself shows that the save went by the entry's folder; a path rebuilt from
    // the text would have led elsewhere.
    EXPECT_NE(TempDir::read(file).find("<serverKey>k1</serverKey>"), std::string::npos);
}

}  // namespace
}  // namespace upm::gui
