// The settings rules in their Windows form: who may change the file is read from its owner SID
// and access list, and a name is UTF-16.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "access_list.hpp"
#include "app/settings.hpp"
#include "links.hpp"
#include "service/service_address.hpp"
#include "settings_test_fixture.hpp"

namespace upm::app::settings_test {
namespace {

// A SID of no account here: a user of another machine or domain.
constexpr const char* kAnotherUser = "S-1-5-21-1004336348-1177238915-682003330-1001";
constexpr const char* kEveryone = "S-1-1-0";
constexpr const char* kAuthenticatedUsers = "S-1-5-11";
constexpr const char* kAdministrators = "S-1-5-32-544";
constexpr const char* kLocalSystem = "S-1-5-18";

// A UTF-16 name with a lone surrogate has no code page 936 text, and is not stored.
TEST_F(Settings, AGameDirectoryWhoseNameIsNotUtf16IsNotStored) {
    tmp_.write("program/Config/Config.ini", windows_file());
    AppState state = set_up();
    const std::wstring broken{L'C', L':', L'\\', static_cast<wchar_t>(0xD800), L'\\'};
    const SaveResult saved = save_game_directory(state, fs::path(broken));
    EXPECT_EQ(saved, SaveResult::Failed);
    // Shown with U+FFFD in the unit's place.
    EXPECT_EQ(saved.reason, "C:\\\xEF\xBF\xBD\\" + std::string(messages::reason_name_not_gbk));
    EXPECT_EQ(TempDir::read(settings_file()), windows_file());
}

// The file is used only while the user alone controls it and the folder it lies in: another
// account that may change either could send the account to its listener (地址) or point key
// saves at its game directory.
TEST_F(Settings, AFileTheUserDoesNotAloneControlIsNotUsed) {
    const fs::path config = program() / "Config";
    enum class Is { refused, used };
    const struct {
        const char* name;
        std::function<std::string()> make;  // the system's words when it refused the change
        Is is;
        fs::path named;  // in the reason
        std::string why;
        bool make_is_lost_under_wine = false;
    } cases[] = {
        {"everyone may write the file",
         [&] { return upm::testing::set_access_list(settings_file(), {{kEveryone, true}}); }, Is::refused,
         settings_file(), "may be changed by everyone"},
        {"authenticated users may write the file",
         [&] { return upm::testing::set_access_list(settings_file(), {{kAuthenticatedUsers, true}}); }, Is::refused,
         settings_file(), "may be changed by everyone", true},
        {"everyone may write its folder", [&] { return upm::testing::set_access_list(config, {{kEveryone, true}}); },
         Is::refused, config, "may be changed by everyone"},
        {"another user may write its folder",
         [&] { return upm::testing::set_access_list(config, {{kAnotherUser, true}}); }, Is::refused, config,
         std::string("may be changed by ") + kAnotherUser, true},
        {"another user may write the file",
         [&] { return upm::testing::set_access_list(settings_file(), {{kAnotherUser, true}}); }, Is::refused,
         settings_file(), std::string("may be changed by ") + kAnotherUser, true},
        {"the file is another user's", [&] { return upm::testing::set_owner(settings_file(), kAnotherUser); },
         Is::refused, settings_file(), std::string("may be changed by owner ") + kAnotherUser, true},
        {"everyone may only read the file",
         [&] { return upm::testing::set_access_list(settings_file(), {{kEveryone, false}}); }, Is::used, {}, ""},
        {"administrators and the system may write the file",
         [&] {
             return upm::testing::set_access_list(settings_file(), {{kAdministrators, true}, {kLocalSystem, true}});
         },
         Is::used, {}, ""},
    };
    std::string not_shown;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Wine makes a file's access list and owner up from its Unix mode and owner: an entry for
        // Everyone becomes the bits for others, but entries for anyone else and a new owner are
        // accepted and then lost.
        if (upm::testing::running_under_wine() && c.make_is_lost_under_wine) {
            not_shown += std::string(not_shown.empty() ? "" : "; ") + c.name + ": Wine keeps no such access list";
            continue;
        }
        fs::remove_all(program());
        tmp_.write("program/Config/Config.ini", foreign_file());
        // Nobody but the user, whatever the temporary folder passes on.
        ASSERT_EQ(upm::testing::set_access_list(config, {}), "");
        ASSERT_EQ(upm::testing::set_access_list(settings_file(), {}), "");
        ASSERT_EQ(settings_file_refusal(settings_file()), std::nullopt) << "the user's own file is used";
        if (const std::string refused = c.make(); !refused.empty()) {
            not_shown += std::string(not_shown.empty() ? "" : "; ") + c.name + ": " + refused;
            continue;
        }
        AppState state;
        const service::ServiceSettings settings = set_up_settings_location(state, program());
        const std::optional<std::string> refusal = settings_file_refusal(settings_file());
        const SaveResult saved = save_game_directory(state, "C:\\mine\\");
        if (c.is == Is::used) {
            EXPECT_FALSE(refusal.has_value()) << *refusal;
            EXPECT_EQ(settings.base_url, "http://127.0.0.1:6666/apply");
            EXPECT_EQ(saved, SaveResult::Saved);
            continue;
        }
        if (!refusal) {
            ADD_FAILURE() << "used";
            continue;
        }
        EXPECT_EQ(*refusal, c.named.string() + ": " + c.why);
        // No call: the address is not taken, and each call is told why instead.
        EXPECT_EQ(settings.base_url, "");
        EXPECT_EQ(settings.refusal, refusal_of(settings_file()));
        EXPECT_EQ(service::missing_service_message(settings), refusal_of(settings_file()));
        const StoredSettings stored = load_settings(state);
        EXPECT_EQ(stored.app_id, "");
        EXPECT_EQ(stored.game_directory, "");
        EXPECT_EQ(saved, SaveResult::Failed);
        EXPECT_EQ(saved.reason, *refusal);
        EXPECT_EQ(save_account(state, "1", "key"), SaveResult::Failed);
        EXPECT_EQ(TempDir::read(settings_file()), foreign_file());
    }
    if (!not_shown.empty()) GTEST_SKIP() << "not shown here: " << not_shown << "; the rest ran";
}

}  // namespace
}  // namespace upm::app::settings_test
