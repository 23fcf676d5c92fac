/*
 * Checks IniFile from its parsing of bytes in memory up to the file on disk. The table-driven
 * cases build an IniFile from a row's bytes, call value(), encoding() or set_value(), and compare
 * the answer or the whole of bytes() with an exact expected string. The disk cases work in a
 * TempDir, go through load() and save(), and then look at the file and the folder around it.
 * Section and key names are passed in code page 936 even where the file holds UTF-8, so those
 * cases also test the conversion both ways.
 */
#include "app/ini_file.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include "elsewhere.hpp"
#include "links.hpp"
#include "temp_dir.hpp"

namespace upm::app {
namespace {

namespace fs = std::filesystem;
using upm::testing::TempDir;

// Code page 936 bytes of the names the program uses.
const std::string account = "\xd5\xcb\xbb\xa7\xd0\xc5\xcf\xa2";  // 账户信息
const std::string game = "\xd3\xce\xcf\xb7\xc4\xbf\xc2\xbc";     // 游戏目录
const std::string path_key = "\xc2\xb7\xbe\xb6";                 // 路径
// Two bytes here but three in UTF-8, E4 B8 AD, so a value that was not converted cannot compare
// equal.
const std::string zhong = "\xd6\xd0";                            // 中

// As WritePrivateProfileStringA leaves it after the program's two saves: a new section follows
// the last line directly.
const std::string windows_file = "[" + account + "]\r\nAPPID=10086\r\nAPPKEY=plain-key\r\n[" + game + "]\r\n" +
                                 path_key + "=C:\\Games\\Unturned\\\r\n";

// One lookup in a file given as its whole content. A missing section or key is expected as the
// empty string, which is also what a key with an empty value gives.
struct ReadCase {
    const char* name;
    std::string file;
    std::string section;
    std::string key;
    std::string expected;
};

// Three rules need care when the parser changes. The first matching key wins, but the search goes
// on into a later section of the same name. A line that is neither a header nor a key is skipped
// without ending its section. The second byte of a double-byte character is never syntax: in 0x81
// 0x5D the "]" closes no header, and in 0x81 0x41 the "A" is not folded to "a".
TEST(IniFileRead, FindsValuesAsWindowsReadsThem) {
    // 10300 bytes exceed the 10239 that a read gives back, so one row shows the cut and the row of
    // exactly 10239 shows that nothing is lost at the limit.
    const std::string long_value(10300, 'x');
    // The NUL row passes its length, 14, because a plain literal would end at the NUL and drop the
    // "cd" that must not be read: 5 bytes for the header line, 4 for "k=ab", 1 for the NUL, 2 for
    // "cd" and 2 for the break.
    const ReadCase cases[] = {
        {"windows file, first key", windows_file, account, "APPID", "10086"},
        {"windows file, second key", windows_file, account, "APPKEY", "plain-key"},
        {"windows file, path keeps its backslash", windows_file, game, path_key, "C:\\Games\\Unturned\\"},
        {"section and key without ASCII case", "[Account]\r\nAppId=7\r\n", "ACCOUNT", "appid", "7"},
        {"blanks around key and value trimmed", "[a]\r\n \t k \t= \t v w \t\r\n", "a", "k", "v w"},
        {"control-Z trimmed", "[a]\r\nk=v\x1a\r\n", "a", "k", "v"},
        {"LF-only lines", "[a]\nx=1\nk=v\n[b]\nk=w\n", "a", "k", "v"},
        {"CR-only lines", "[a]\rx=1\rk=v\r[b]\rk=w\r", "a", "k", "v"},
        {"CR-only lines, later section", "[a]\rx=1\rk=v\r[b]\rk=w\r", "b", "k", "w"},
        {"CR, LF and CR LF mixed", "[a]\rx=1\nk=v\r\n[b]\n\rk=w", "b", "k", "w"},
        {"blanks inside the brackets", "[ section1 ]\r\nk=v\r\n", "section1", "k", "v"},
        {"tabs inside the brackets, inner blank kept", "[\t a b\t]\r\nk=v\r\n", "a b", "k", "v"},
        {"last line without a break", "[a]\r\nk=v", "a", "k", "v"},
        {"missing section", windows_file, "other", "APPID", ""},
        {"missing key", windows_file, account, "APPIDX", ""},
        {"empty file", "", "a", "k", ""},
        {"key before any section is nobody's", "k=v\r\n[a]\r\n", "a", "k", ""},
        {"stray lines skipped", "garbage\r\n[a]\r\nno equals here\r\n;k=comment\r\n]\r\nk=v\r\n", "a", "k", "v"},
        {"header without bracket is not a section", "[a]\r\n[b\r\nk=v\r\n", "a", "k", "v"},
        {"first of two equal keys", "[a]\r\nk=1\r\nK=2\r\n", "a", "k", "1"},
        {"key in a repeated section", "[a]\r\nx=1\r\n[b]\r\n[A]\r\nk=2\r\n", "a", "k", "2"},
        {"value keeps later equals signs", "[a]\r\nk= x=y \r\n", "a", "k", "x=y"},
        {"enclosing double quotes dropped", "[a]\r\nk=\"q v\"\r\n", "a", "k", "q v"},
        {"enclosing single quotes dropped", "[a]\r\nk='q'\r\n", "a", "k", "q"},
        {"unmatched quote kept", "[a]\r\nk=\"q\r\n", "a", "k", "\"q"},
        {"GBK value", "[" + game + "]\r\n" + path_key + "=D:\\" + zhong + "\\\r\n", game, path_key,
         "D:\\" + zhong + "\\"},
        {"invalid bytes kept", "[a]\r\nk=\x81\xff\x80\x7f\r\n", "a", "k", "\x81\xff\x80\x7f"},
        {"value ends at NUL", std::string("[a]\r\nk=ab\0cd\r\n", 14), "a", "k", "ab"},
        {"trail byte ] inside a section name", "[\x81\x5d]\r\nk=v\r\n", "\x81\x5d", "k", "v"},
        {"trail byte ] does not close a header", "[a]\r\n[\x81\x5d\r\nk=v\r\n", "a", "k", "v"},
        {"trail byte A is not the letter a", "[a]\r\n\x81\x41=v\r\n", "a", "\x81\x61", ""},
        {"trail byte A matches itself", "[a]\r\n\x81\x41=v\r\n", "a", "\x81\x41", "v"},
        {"UTF-8 BOM file read as UTF-8",
         "\xEF\xBB\xBF[\xe8\xb4\xa6\xe6\x88\xb7\xe4\xbf\xa1\xe6\x81\xaf]\r\nAPPID=\xe4\xb8\xad\r\n", account, "APPID",
         zhong},
        {"overlong value cut", "[a]\r\nk=" + long_value + "\r\n", "a", "k", std::string(10239, 'x')},
        {"value of exactly the limit", "[a]\r\nk=" + std::string(10239, 'y') + "\r\n", "a", "k",
         std::string(10239, 'y')},
    };
    for (const auto& c : cases) {
        // Puts the row's name into a failure message; all rows fail at the same source line and
        // could not be told apart otherwise.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IniFile(c.file).value(c.section, c.key), c.expected);
    }
}

// One set_value() call. after is the complete content, so a byte changed anywhere outside the
// written line fails the row too.
struct WriteCase {
    const char* name;
    std::string before;
    std::string section;
    std::string key;
    std::string value;
    std::string after;
};

// The rows fix where a line goes. A key already there is rewritten in its place with the file's
// spelling of it, and " appid = 1 " becomes "appid=2" without the blanks. A new key goes below the
// last line of its section that is not blank. A new section goes to the end of the file, after a
// break is added to a last line that lacks one.
TEST(IniFileWrite, ChangesOneLineAndKeepsTheRest) {
    // A rewritten line keeps its own break, but a line added to a code page 936 file ends in CR LF
    // even among CR-only lines: "[a]\rx=1\r[b]\r" becomes "[a]\rx=1\rk=v\r\n[b]\r".
    const WriteCase cases[] = {
        {"new file", "", account, "APPID", "1", "[" + account + "]\r\nAPPID=1\r\n"},
        {"windows file updated in place", windows_file, account, "APPID", "20000",
         "[" + account + "]\r\nAPPID=20000\r\nAPPKEY=plain-key\r\n[" + game + "]\r\n" + path_key +
             "=C:\\Games\\Unturned\\\r\n"},
        {"windows file, path updated in place", windows_file, game, path_key, "/srv/u/",
         "[" + account + "]\r\nAPPID=10086\r\nAPPKEY=plain-key\r\n[" + game + "]\r\n" + path_key + "=/srv/u/\r\n"},
        {"file's key spelling and line break kept", "[S]\n appid = 1 \n;c\n", "s", "APPID", "2", "[S]\nappid=2\n;c\n"},
        {"added after the section's last line, before the blank line", "[a]\r\nx=1\r\n\r\n[b]\r\ny=2\r\n", "a", "k",
         "v", "[a]\r\nx=1\r\nk=v\r\n\r\n[b]\r\ny=2\r\n"},
        {"added to a section that ends the file without a break", "[a]\r\nx=1", "a", "k", "v", "[a]\r\nx=1\r\nk=v\r\n"},
        {"added right after a bare header", "[a]\r\n[b]\r\n", "A", "k", "v", "[a]\r\nk=v\r\n[b]\r\n"},
        {"new section right after the last line", "[a]\r\nx=1\r\n", "b", "k", "v", "[a]\r\nx=1\r\n[b]\r\nk=v\r\n"},
        {"new section, file without final break", "[a]\r\nx=1", "b", "k", "v", "[a]\r\nx=1\r\n[b]\r\nk=v\r\n"},
        {"new section, file already ends blank", "[a]\r\nx=1\r\n\r\n", "b", "k", "v",
         "[a]\r\nx=1\r\n\r\n[b]\r\nk=v\r\n"},
        {"stray and invalid bytes kept", "junk\x81\r\n[a]\r\n\xff\xfe odd\r\nk=old\r\n", "a", "k", "new",
         "junk\x81\r\n[a]\r\n\xff\xfe odd\r\nk=new\r\n"},
        {"GBK value stored as its bytes", "", game, path_key, "D:\\" + zhong + "\\",
         "[" + game + "]\r\n" + path_key + "=D:\\" + zhong + "\\\r\n"},
        {"UTF-8 BOM file gets UTF-8 lines",
         "\xEF\xBB\xBF[\xe8\xb4\xa6\xe6\x88\xb7\xe4\xbf\xa1\xe6\x81\xaf]\r\nAPPID=1\r\n", account, path_key, zhong,
         "\xEF\xBB\xBF[\xe8\xb4\xa6\xe6\x88\xb7\xe4\xbf\xa1\xe6\x81\xaf]\r\nAPPID=1\r\n\xe8\xb7\xaf\xe5\xbe\x84="
         "\xe4\xb8\xad\r\n"},
        {"empty value", "[a]\r\nk=v\r\n", "a", "k", "", "[a]\r\nk=\r\n"},
        {"CR-only file updated in place", "[a]\rk=1\rx=2\r", "a", "k", "3", "[a]\rk=3\rx=2\r"},
        {"CR-only file, key added after its section's last line", "[a]\rx=1\r[b]\r", "a", "k", "v",
         "[a]\rx=1\rk=v\r\n[b]\r"},
        {"section with blanks in its brackets updated in place", "[ section1 ]\r\nk=1\r\n", "section1", "k", "2",
         "[ section1 ]\r\nk=2\r\n"},
        {"section with blanks in its brackets gets the new key", "[ section1 ]\r\nk=1\r\n", "section1", "k2", "v",
         "[ section1 ]\r\nk=1\r\nk2=v\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        IniFile file(c.before);
        // ASSERT ends the whole test here, so the rows after a refused write do not run.
        ASSERT_TRUE(file.set_value(c.section, c.key, c.value));
        EXPECT_EQ(file.bytes(), c.after);
    }
}

// Windows' own result for these writes, from the conformance tests of the private-profile functions.
TEST(IniFileWrite, BuildsAFileAsWindowsDoes) {
    // Starts with no content at all, so each header has to come from the first write to its
    // section.
    IniFile file;
    const struct {
        const char *section, *key, *value;
    } writes[] = {
        {"App1", "key1", "string1"}, {"App1", "key2", "string2"}, {"App1", "key3", "string3"},
        {"App2", "key4", "string4"}, {"App3", "key5", "string5"},
    };
    // The order of the writes shows in the result: key2 and key3 join [App1] below key1, and
    // [App2] follows key3 directly, with no blank line between the sections.
    for (const auto& w : writes) ASSERT_TRUE(file.set_value(w.section, w.key, w.value));
    EXPECT_EQ(file.bytes(),
              "[App1]\r\nkey1=string1\r\nkey2=string2\r\nkey3=string3\r\n[App2]\r\nkey4=string4\r\n[App3]\r\n"
              "key5=string5\r\n");
}

// What a UTF-8 editor (nano, VS Code) saves: read as UTF-8 and written back as UTF-8 with the
// file's own BOM and line breaks, so no GBK line ever joins it.
TEST(IniFileWrite, KeepsAUtf8FileUtf8) {
    // The constants from the top of the file in UTF-8. They only build file contents; apart from
    // encoding checks, the calls below use the code page 936 forms, so a lookup succeeds only if
    // the names are converted.
    const std::string account_utf8 = "\xe8\xb4\xa6\xe6\x88\xb7\xe4\xbf\xa1\xe6\x81\xaf";  // 账户信息
    const std::string game_utf8 = "\xe6\xb8\xb8\xe6\x88\x8f\xe7\x9b\xae\xe5\xbd\x95";     // 游戏目录
    const std::string path_utf8 = "\xe8\xb7\xaf\xe5\xbe\x84";                                 // 路径
    const std::string zhong_utf8 = "\xe4\xb8\xad";                                              // 中
    // Added lines take over the file's own break, so the LF rows expect LF. A file that is a BOM
    // and nothing else has no break to copy and gets CR LF.
    const struct {
        const char* name;
        std::string before, after;
    } cases[] = {
        {"no BOM, LF lines", "[" + account_utf8 + "]\nAPPID=" + zhong_utf8 + "\n",
         "[" + account_utf8 + "]\nAPPID=" + zhong_utf8 + "\n[" + game_utf8 + "]\n" + path_utf8 + "=/srv/" +
             zhong_utf8 + "/\n"},
        {"BOM, CR LF lines", "\xEF\xBB\xBF[" + account_utf8 + "]\r\nAPPID=1\r\n",
         "\xEF\xBB\xBF[" + account_utf8 + "]\r\nAPPID=1\r\n[" + game_utf8 + "]\r\n" + path_utf8 + "=/srv/" +
             zhong_utf8 + "/\r\n"},
        {"BOM alone, no line yet", "\xEF\xBB\xBF",
         "\xEF\xBB\xBF[" + game_utf8 + "]\r\n" + path_utf8 + "=/srv/" + zhong_utf8 + "/\r\n"},
        {"LF lines, the key already there", "[" + game_utf8 + "]\n" + path_utf8 + "=/old/\nX=" + zhong_utf8 + "\n",
         "[" + game_utf8 + "]\n" + path_utf8 + "=/srv/" + zhong_utf8 + "/\nX=" + zhong_utf8 + "\n"},
        {"LF lines, the section already there", "[" + game_utf8 + "]\nX=" + zhong_utf8 + "\n",
         "[" + game_utf8 + "]\nX=" + zhong_utf8 + "\n" + path_utf8 + "=/srv/" + zhong_utf8 + "/\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        IniFile file(c.before);
        // Checked before the write, so a wrongly recognised encoding is reported as such and not
        // just as wrong bytes further down.
        EXPECT_EQ(file.encoding(), IniFile::Encoding::utf8);
        ASSERT_TRUE(file.set_value(game, path_key, "/srv/" + zhong + "/"));
        EXPECT_EQ(file.bytes(), c.after);
        // The value crosses twice: D6 D0 goes in, E4 B8 AD stands in the file, and D6 D0 has to
        // come out again.
        EXPECT_EQ(file.value(game, path_key), "/srv/" + zhong + "/") << "read back in code page 936";
    }
    // Without a BOM the content alone must lead to UTF-8; otherwise the section name would not
    // match and the result would be empty.
    EXPECT_EQ(IniFile("[" + account_utf8 + "]\nAPPID=" + zhong_utf8 + "\n").value(account, "APPID"), zhong);
}

// Plain ASCII fits both encodings and counts as code page 936 unless a BOM precedes it. 0x81 0xFF
// fits neither: 0xFF cannot be the second byte of a pair, and 0x81 cannot begin a UTF-8 character.
// A file that fits neither can still be read and changed, as the rows with invalid bytes in the
// tables above show.
TEST(IniFileRead, TellsTheEncodingApart) {
    const struct {
        const char* name;
        std::string bytes;
        IniFile::Encoding encoding;
    } cases[] = {
        {"empty: a new file is code page 936", "", IniFile::Encoding::code_page_936},
        {"ASCII only", "[a]\r\nk=v\r\n", IniFile::Encoding::code_page_936},
        {"code page 936 Chinese", windows_file, IniFile::Encoding::code_page_936},
        {"the code page's single bytes 0x80 and 0xFF", "k=\x80\xff\r\n", IniFile::Encoding::code_page_936},
        {"UTF-8 Chinese", "k=\xe4\xb8\xad\n", IniFile::Encoding::utf8},
        {"a BOM before ASCII", "\xEF\xBB\xBFk=v\n", IniFile::Encoding::utf8},
        {"a lead byte without its trail byte", "k=\x81\xff\r\n", IniFile::Encoding::neither},
        {"a lead byte at the end", "k=\xd6", IniFile::Encoding::neither},
        {"a lead byte before a line break", "k=\xd6\r\n", IniFile::Encoding::neither},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IniFile(c.bytes).encoding(), c.encoding);
    }
}

// What ties these rows together is that an accepted entry must read back unchanged. "1\r\n[x]"
// would open a new section, the key "k=" would be split at its equals sign, "[k]" would be taken
// for a header, and a blank at the end of a name would be trimmed away.
TEST(IniFileWrite, RefusesWhatWouldBreakTheFile) {
    // The NUL value passes its length, 2, since the literal alone would become "1", which is a
    // valid value.
    const struct {
        const char* name;
        std::string section, key, value;
    } cases[] = {
        {"CR LF in value", "a", "k", "1\r\n[x]"},
        {"LF in value", "a", "k", "1\n"},
        {"CR in value", "a", "k", "1\r"},
        {"NUL in value", "a", "k", std::string("1\0", 2)},
        {"line break in key", "a", "k\n", "1"},
        {"equals sign in key", "a", "k=", "1"},
        {"key that reads as a header", "a", "[k]", "1"},
        {"key with a blank at its end", "a", "k ", "1"},
        {"empty key", "a", "", "1"},
        {"line break in section", "a\r\n", "k", "1"},
        {"empty section", "", "k", "1"},
        {"section with a blank at its end", "a ", "k", "1"},
        {"value longer than a read gives back", "a", "k", std::string(IniFile::max_value_bytes + 1, 'v')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        IniFile file(windows_file);
        EXPECT_FALSE(file.set_value(c.section, c.key, c.value));
        // A refusal has to come before any edit: false together with a half-changed file would
        // still do harm at the next save.
        EXPECT_EQ(file.bytes(), windows_file);
    }
}

// The counterpart of the refusals above: brackets, equals signs and inner blanks are allowed in a
// value as long as they come back byte for byte.
TEST(IniFileWrite, ValuesRoundTrip) {
    const std::string values[] = {"",
                                  "plain",
                                  "with inner  blanks",
                                  "C:\\Games\\" + zhong + "\\",
                                  "\x81\x5d]=[x",
                                  "enc1:QUJD+/==",
                                  std::string(10239, 'z')};
    // One object takes all the values in turn, so each write replaces the one before, and remains
    // of a longer earlier value would show.
    IniFile file(windows_file);
    for (const auto& v : values) {
        // Shortened to keep the value of 10239 bytes out of a failure message.
        SCOPED_TRACE(v.substr(0, 40));
        ASSERT_TRUE(file.set_value(game, path_key, v));
        EXPECT_EQ(file.value(game, path_key), v);
        // A key in the other section is read after each write to show that the edit stayed within
        // its own line.
        EXPECT_EQ(file.value(account, "APPKEY"), "plain-key");
    }
}

// Counts direct entries only, without descending into subfolders. It throws when dir does not
// exist, so a test must have made the folder first.
std::size_t count_entries(const fs::path& dir) {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

// Keeping the file's permission bits is the POSIX case of ini_file_posix_test.
TEST(IniFileDisk, SavesAtomically) {
    TempDir tmp;
    const auto file = tmp.write("Config/Config.ini", windows_file);
    IniFile ini = *IniFile::load(file);
    ASSERT_TRUE(ini.set_value(account, "APPID", "5"));
    ASSERT_TRUE(ini.save(file));
    EXPECT_EQ(TempDir::read(file), ini.bytes());
    EXPECT_EQ(count_entries(tmp / "Config"), 1u) << "no temporary file left behind";
    // Loads again from disk, so the new value cannot come from the memory of ini.
    EXPECT_EQ(IniFile::load(file)->value(account, "APPID"), "5");
}

// A missing file loads as an empty IniFile, not as an empty optional. The empty optional is kept
// for something that is there but cannot be read, where a later save could destroy content nobody
// has seen.
TEST(IniFileDisk, MissingFileReadsEmptyAndIsCreated) {
    TempDir tmp;
    // Only the file is missing here; the folder is made first, so this case says nothing about a
    // save without one.
    tmp.mkdir("Config");
    const auto file = tmp / "Config/Config.ini";
    auto ini = IniFile::load(file);
    ASSERT_TRUE(ini.has_value());
    EXPECT_EQ(ini->bytes(), "");
    ASSERT_TRUE(ini->set_value("a", "k", "v"));
    ASSERT_TRUE(ini->save(file));
    EXPECT_EQ(TempDir::read(file), "[a]\r\nk=v\r\n");
}

TEST(IniFileDisk, FollowsASymlinkedSettingsFile) {
    TempDir tmp;
    const auto real = tmp.write("elsewhere/real.ini", "[a]\r\nk=1\r\n");
    tmp.mkdir("Config");
    // Windows makes links only with a privilege or in developer mode; Wine makes none at all,
    // though its CreateSymbolicLinkW answers success.
    std::error_code error;
    upm::testing::create_symlink(real, tmp / "Config/Config.ini", error);
    // symlink_status() looks at the entry itself, while status() would follow the link to real.ini
    // and report an ordinary file.
    if (error || !fs::is_symlink(fs::symlink_status(tmp / "Config/Config.ini", error)))
        GTEST_SKIP() << "this system made no symbolic link here";
    IniFile ini = *IniFile::load(tmp / "Config/Config.ini");
    ASSERT_TRUE(ini.set_value("a", "k", "2"));
    ASSERT_TRUE(ini.save(tmp / "Config/Config.ini"));
    // A save that simply renamed a new file onto Config.ini would put a plain file in the link's
    // place and leave real.ini at k=1. This check and the next one rule that out together.
    EXPECT_TRUE(fs::is_symlink(tmp / "Config/Config.ini"));
    EXPECT_EQ(TempDir::read(real), "[a]\r\nk=2\r\n");
}

TEST(IniFileDisk, FailedWritesLeaveEverythingAsItWas) {
    TempDir tmp;
    // Config is a file: nothing can go below it.
    tmp.write("Config", "not a folder");
    EXPECT_FALSE(IniFile("[a]\r\n").save(tmp / "Config/Config.ini"));
    EXPECT_EQ(TempDir::read(tmp / "Config"), "not a folder");
    // A path below a plain file cannot exist, so load() treats it like any missing file, even
    // though the save above had to fail.
    EXPECT_TRUE(IniFile::load(tmp / "Config/Config.ini").has_value()) << "reads as empty";

    // The settings path is a folder: it is not replaced.
    tmp.mkdir("Other/Config.ini/inside");
    EXPECT_FALSE(IniFile("[a]\r\n").save(tmp / "Other/Config.ini"));
    // The inner folder makes Config.ini a folder with content, so its survival shows that the save
    // neither removed nor replaced it.
    EXPECT_TRUE(fs::is_directory(tmp / "Other/Config.ini/inside"));
    // The one entry is the folder Config.ini itself; a leftover of the failed save would make it
    // two.
    EXPECT_EQ(count_entries(tmp / "Other"), 1u);
}

// Permission bits are the POSIX cases of ini_file_posix_test; Windows refuses others by share
// modes: a file another program holds open sharing nothing is neither loaded (so no write can
// wipe it) nor saved over, and keeps its bytes.
TEST(IniFileDisk, AFileHeldWithoutSharingIsNeitherLoadedNorSavedOver) {
    TempDir tmp;
    const auto file = tmp.write("Config/Config.ini", windows_file);
    upm::testing::HeldWithoutSharing holder(file);
    // Where the system cannot hold a file this way there is nothing to test, so the case is
    // skipped with the holder's own explanation.
    if (!holder.held()) GTEST_SKIP() << holder.why_not();
    EXPECT_FALSE(IniFile::load(file).has_value());
    const auto saved = IniFile("[a]\r\n").save(file);
    EXPECT_FALSE(saved);
    // The result of save() is more than a yes or no: its reason has to name the file, so that a
    // message can tell the user which one was refused.
    EXPECT_NE(saved.reason.find("Config.ini"), std::string::npos) << saved.reason;
    // Has to come before the read below, which the holder would refuse just as it refused load()
    // and save().
    holder.release();
    EXPECT_EQ(TempDir::read(file), windows_file);
    EXPECT_EQ(count_entries(tmp / "Config"), 1u);
    EXPECT_TRUE(IniFile("[a]\r\n").save(file)) << "saved once the other program lets go";
}

// A pipe whose writer writes nothing, or a device name (Windows: NUL, CON, COM1), where the
// settings file should be: the load neither waits nor takes it for a file, and nothing is written
// through it.
TEST(IniFileDisk, APipeOrADeviceIsNeitherWaitedOnNorWrittenThrough) {
    TempDir tmp;
    upm::testing::PipeStandIn pipe(tmp.path());
    ASSERT_TRUE(pipe.made());
    std::vector<fs::path> stand_ins{pipe.path()};
    for (const std::string& device : upm::testing::device_names()) stand_ins.push_back(tmp / device);
    for (const fs::path& stand_in : stand_ins) {
        SCOPED_TRACE(stand_in.string());
        // Runs on a thread of its own so that a call that blocks becomes a failed check after ten
        // seconds and not a test run that hangs.
        auto done = std::async(std::launch::async, [&] {
            return std::make_pair(IniFile::load(stand_in).has_value(), bool(IniFile("[a]\r\nk=v\r\n").save(stand_in)));
        });
        const bool in_time = done.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
        // Must come before done.get(), which waits for the task without a limit; a call still
        // blocked on the pipe would keep it from returning.
        if (!in_time) pipe.release();  // a call waiting on the pipe sees its end
        const auto [loaded, saved] = done.get();
        EXPECT_TRUE(in_time) << "a call waited";
        EXPECT_FALSE(loaded);
        EXPECT_FALSE(saved);
    }
    // Nothing is left beside them (on POSIX the FIFO lies in the folder; a Windows pipe does not).
    for (const auto& entry : fs::directory_iterator(tmp.path())) EXPECT_EQ(entry.path(), pipe.path());
}

}  // namespace
}  // namespace upm::app
