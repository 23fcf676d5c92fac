// Plugin sets: the wanted set's file, the plan, and its apply against the stand-in service.

#include <gtest/gtest.h>

#include "service/plugin_set_file.hpp"
#include "service/plugin_set_plan.hpp"
#include "service_test_support.hpp"
#include "temp_dir.hpp"

namespace upm::testing {
namespace {

using service::PluginSet;
using service::PluginSetProblem;
using service::ServerPlan;
using Ids = std::vector<Text>;
using Texts = std::vector<std::string>;

// Follows a wanted plugin set from its text to the finished changes: parsing and the messages for
// its problems, the comparison with a server's list, and the apply that sends the planned changes.
// The first four tests work on literals and temporary files. The later ones run against the
// fixture's service, where the recorded requests and the list read back afterwards show what was
// really done. Both groups build a server's side with the same helper, so a plan can be made
// without fetching anything.
TEST(PluginSetFile, ReadsOneIdALineAndRefusesWhatIsNoList) {
    struct Case {
        const char* name;
        const char* content;
        Ids ids;
        PluginSetProblem problem;
        int line;
        int first_line;
        const char* id;
    };
    const Case cases[] = {
        {"comments, blanks, CR LF and a byte order mark",
         "\xEF\xBB\xBF# shared set\r\n1\r\n  3  # shop\r\n\r\n\t5\n",
         {"1", "3", "5"},
         PluginSetProblem::none,
         0,
         0,
         ""},
        {"no final line break", "2", {"2"}, PluginSetProblem::none, 0, 0, ""},
        {"an id in Chinese", "插件甲\n", {gbk("插件甲")}, PluginSetProblem::none, 0, 0, ""},
        {"two words on a line", "1\n2 3\n", {}, PluginSetProblem::bad_id, 2, 0, "2 3"},
        {"a full-width blank inside",
         "1\n2\xE3\x80\x80"
         "3\n",
         {},
         PluginSetProblem::bad_id,
         2,
         0,
         "2\xE3\x80\x80"
         "3"},
        {"a control character", "1\n\x01\n", {}, PluginSetProblem::bad_id, 2, 0, "\x01"},
        {"not UTF-8", "\xFF\xFE\n", {}, PluginSetProblem::bad_id, 1, 0, nullptr},
        {"a character code page 936 lacks", "\xF0\x9F\x98\x80\n", {}, PluginSetProblem::bad_id, 1, 0, nullptr},
        {"a duplicate", "1\n2\n# again\n1\n", {}, PluginSetProblem::duplicate, 4, 1, "1"},
        {"nothing at all", "", {}, PluginSetProblem::empty, 0, 0, ""},
        {"comments only", "# none yet\n\n   \n", {}, PluginSetProblem::empty, 0, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const PluginSet set = service::parse_plugin_set(c.content);
        EXPECT_EQ(set.ids, c.ids);
        EXPECT_EQ(set.problem, c.problem);
        EXPECT_EQ(set.line, c.line);
        EXPECT_EQ(set.first_line, c.first_line);
        // A null id marks the two inputs that cannot be turned into code page 936 text. For them
        // the problem and the line are checked, and the reported id is left open.
        if (c.id) {
            EXPECT_EQ(utf8(set.id), c.id);
        }
    }
}

TEST(PluginSetFile, MessagesNameTheFileTheLineAndThatNothingWasSent) {
    EXPECT_EQ(utf8(service::plugin_set_problem_message(service::parse_plugin_set("1\n2\n1\n"), "set.txt")),
              "插件清单中的插件ID重复：1（set.txt，第 1 行和第 3 行）；没有发送任何请求");
    EXPECT_EQ(utf8(service::plugin_set_problem_message(service::parse_plugin_set("a b\n"), "set.txt")),
              "插件清单中的插件ID无效（不是一个不含空格和控制字符的词）：a b（set.txt，第 1 行）；没有发送任何请求");
    EXPECT_EQ(utf8(service::plugin_set_problem_message(service::parse_plugin_set("#\n"), "set.txt")),
              "插件清单中没有插件ID：set.txt；没有发送任何请求");
    // A set without a problem gives an empty message.
    EXPECT_EQ(service::plugin_set_problem_message(service::parse_plugin_set("1\n"), "set.txt"), "");
}

TEST(PluginSetFile, OnlyARegularFileWithinTheLimitIsRead) {
    TempDir dir;
    EXPECT_EQ(service::read_plugin_set(dir.write("set.txt", "1\n4\n")).ids, (Ids{"1", "4"}));
    // A missing file, a folder and a file that is too big share one problem value, which is why
    // the message below names all three causes.
    EXPECT_EQ(service::read_plugin_set(dir / "missing.txt").problem, PluginSetProblem::unreadable);
    EXPECT_EQ(service::read_plugin_set(dir.mkdir("folder")).problem, PluginSetProblem::unreadable);
    // One byte over the limit. Line breaks alone would parse as an empty set, so getting
    // unreadable instead shows that the size was refused before the content counted.
    const std::string big(service::kPluginSetFileLimit + 1, '\n');
    EXPECT_EQ(service::read_plugin_set(dir.write("big.txt", big)).problem, PluginSetProblem::unreadable);
    EXPECT_EQ(utf8(service::plugin_set_problem_message(service::read_plugin_set(dir / "missing.txt"), "m.txt")),
              "无法读取插件清单文件（不存在、不是普通文件或超过 1 MiB）：m.txt");
}

// A server's list; an id ending in "-" is listed with "enable" "否" (uninstalled, still listed).
std::vector<service::PluginEntry> listed(const Ids& ids) {
    std::vector<service::PluginEntry> plugins;
    for (const auto& id : ids) {
        // The dash is cut off before the entry is made: "4-" becomes id 4 with 否. An id that
        // really ends in a dash can therefore not be written in these lists.
        if (id.ends_with('-')) {
            plugins.push_back({id.substr(0, id.size() - 1), "", "", "", "", gbk("否")});
        } else {
            plugins.push_back({id, "", "", "", "", gbk("是")});
        }
    }
    return plugins;
}

TEST(PluginSetPlan, InstallsWhatIsMissingAndUninstallsWhatIsNotWanted) {
    struct Case {
        const char* name;
        Ids wanted;
        Ids current;
        ServerPlan plan;
    };
    // Installs keep the wanted order, uninstalls the server's order: wanted 5, 1, 2 against a
    // server with 1 gives the installs 5, 2. In the last case 1 is installed again because its
    // entry is switched off, while 4 needs no uninstall for the same reason.
    const Case cases[] = {
        {"in line", {"1", "3"}, {"3", "1"}, {}},
        {"missing ones in the wanted order", {"5", "1", "2"}, {"1"}, {{"5", "2"}, {}}},
        {"extra ones in the server's order", {"1"}, {"4", "1", "2"}, {{}, {"4", "2"}}},
        {"both", {"1", "2"}, {"3", "4"}, {{"1", "2"}, {"3", "4"}}},
        {"an empty wanted set clears the server", {}, {"3", "4"}, {{}, {"3", "4"}}},
        {"an id listed twice is changed once", {"2", "2"}, {"3", "3"}, {{"2"}, {"3"}}},
        {"an uninstalled plugin still listed is not on the server", {"1", "2"}, {"1-", "2", "4-"}, {{"1"}, {}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ServerPlan plan = service::plan_server(c.wanted, listed(c.current));
        EXPECT_EQ(plan, c.plan);
        // The expected value comes from the case, not from the computed plan, so in_line is tied
        // to both lists being empty.
        EXPECT_EQ(plan.in_line(), c.plan.install.empty() && c.plan.uninstall.empty());
    }
    // A repeated id keeps its first place and 5 drops out as uninstalled.
    EXPECT_EQ(service::plugin_ids(listed({"3", "1", "3", "5-"})), (Ids{"3", "1"}));
    // A value other than "否" (none at all, too) counts as on the server.
    EXPECT_EQ(service::plugin_ids({{"7", "", "", "", "", ""}, {"8", "", "", "", "", "x"}}), (Ids{"7", "8"}));
}

class PluginSetService : public ServiceFixture {
protected:
    void SetUp() override {
        ServiceFixture::SetUp();
        // The two servers have no id in common, so a change sent with the wrong key would leave
        // k2's list as it was and show when it is read back.
        service.set_data(R"({"servers": {"srvkey01": [{"id": "1"}, {"id": "2"}], "k2": [{"id": "3"}, {"id": "4"}]}})");
    }
    service::ServiceContext context() { return {account, settings, ui}; }

    // The requests as "endpoint pluginId" ("sort" alone), in order.
    Texts changes_sent() const {
        Texts out;
        for (const auto& r : service.requests()) {
            std::string line = r.endpoint;
            const auto at = r.query.find("pluginId=");
            // 9 is the length of "pluginId=". For "pluginId=2&serverKey=k2" at is 0 and the '&' is
            // found at 10, which leaves a length of 10 - 0 - 9 = 1. If no '&' follows, npos less
            // the offset is still a huge length, and substr stops at the end of the query.
            if (r.endpoint != "sort" && at != std::string::npos)
                line += " " + r.query.substr(at + 9, r.query.find('&', at) - at - 9);
            out.push_back(line);
        }
        return out;
    }
    Ids ids_on(const Text& key) {
        const auto fetched = service::fetch_plugin_list(context(), key);
        // A failed fetch turns into one impossible id, so a comparison cannot take it for a server
        // without plugins.
        return fetched.plugins ? service::plugin_ids(*fetched.plugins) : Ids{"(failed)"};
    }
};

TEST_F(PluginSetService, FetchedListsAreFreshAndAFailureSaysWhyAndShowsNothing) {
    auto fetched = service::fetch_plugin_list(context(), "k2");
    ASSERT_TRUE(fetched.plugins);
    EXPECT_EQ(service::plugin_ids(*fetched.plugins), (Ids{"3", "4"}));
    EXPECT_EQ(service.endpoints(), (Texts{"sort", "getEPlugin"}));

    service.set_faults(R"({"getEPlugin": {"status": 500, "body": "no"}})");
    fetched = service::fetch_plugin_list(context(), "k2");
    EXPECT_FALSE(fetched.plugins);
    EXPECT_EQ(utf8(fetched.failure.message), "获取插件列表失败！");
    EXPECT_NE(fetched.failure.reason.find("HTTP 状态 500"), std::string::npos) << fetched.failure.reason;

    // The record has to be emptied here, so that the check below proves that a missing APPKEY
    // stops the fetch before even /sort goes out.
    service.clear_record();
    account.app_key.clear();
    fetched = service::fetch_plugin_list(context(), "k2");
    EXPECT_FALSE(fetched.plugins);
    EXPECT_EQ(utf8(fetched.failure.message), "请先填写APPID和APPKEY");
    EXPECT_TRUE(service.endpoints().empty());
    EXPECT_TRUE(ui.messages.empty()) << "a front end shows the failure where it belongs";
}

TEST_F(PluginSetService, ApplySendsExactlyThePlannedChangesInstallsFirst) {
    const ServerPlan plan = service::plan_server({"1", "2"}, listed({"3", "4"}));
    int changes = 0;
    const auto outcome = service::apply_server_plan(context(), "k2", plan, [&] { ++changes; });
    EXPECT_TRUE(outcome.ok);
    EXPECT_EQ(outcome.installed, (Ids{"1", "2"}));
    EXPECT_EQ(outcome.uninstalled, (Ids{"3", "4"}));
    // Six changes go out but four are counted: the removals of 1 and 2 belong to their installs,
    // are not reported through the callback and do not appear in uninstalled.
    EXPECT_EQ(changes, 4);
    EXPECT_EQ(changes_sent(),
              (Texts{"sort", "unInstallPlugin 1", "sort", "installPlugin 1", "sort", "unInstallPlugin 2", "sort",
                     "installPlugin 2", "sort", "unInstallPlugin 3", "sort", "unInstallPlugin 4"}));
    for (const auto& r : service.requests()) {
        if (r.endpoint != "sort") {
            EXPECT_EQ(r.sign_ok, true);
            EXPECT_NE(r.query.find("serverKey=k2"), std::string::npos) << r.query;
        }
    }
    EXPECT_EQ(utf8(service::outcome_message(outcome, plan)), "已完成");
    EXPECT_TRUE(ui.messages.empty());
    // ids_on sends requests of its own, so it comes after the checks of the record.
    EXPECT_EQ(ids_on("k2"), (Ids{"1", "2"}));

    service.clear_record();
    // An empty plan succeeds without sending anything, and the callback may be left out.
    const auto in_line = service::apply_server_plan(context(), "k2", ServerPlan{});
    EXPECT_TRUE(in_line.ok);
    EXPECT_TRUE(service.endpoints().empty());
    EXPECT_EQ(utf8(service::outcome_message(in_line, ServerPlan{})), "插件已一致，无需更改");
}

TEST_F(PluginSetService, AServerStopsAtItsFirstFailure) {
    struct Case {
        const char* name;
        const char* faults;
        Texts sent;
        Ids installed;
        const char* failed_id;
        const char* message;
    };
    // The expected requests end with the refused one. In the first case neither plugin 2 nor the
    // uninstalls of 3 and 4 are tried; in the second, 4 is left alone after 3 was refused.
    const Case cases[] = {
        {"the first install refused",
         R"({"installPlugin": {"body": "1002", "count": 1}})",
         {"sort", "unInstallPlugin 1", "sort", "installPlugin 1"},
         {},
         "1",
         "插件 1：插件安装失败!；这台服务器其余的更改没有进行"},
        // Every removal refused: an install's own removal does not count, the uninstall after the
        // installs does.
        {"the first uninstall refused",
         R"({"unInstallPlugin": {"body": "1003"}})",
         {"sort", "unInstallPlugin 1", "sort", "installPlugin 1", "sort", "unInstallPlugin 2", "sort",
          "installPlugin 2", "sort", "unInstallPlugin 3"},
         {"1", "2"},
         "3",
         "插件 3：插件卸载失败!；这台服务器其余的更改没有进行"},
    };
    // (The stand-in's fault switches change only the answers, so the record is what tells.)
    const ServerPlan plan = service::plan_server({"1", "2"}, listed({"3", "4"}));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        service.clear_record();
        // Set anew for each case, so that no case depends on what the one before it did to the
        // list.
        service.set_data(R"({"servers": {"k2": [{"id": "3"}, {"id": "4"}]}})");
        service.set_faults(c.faults);
        const auto outcome = service::apply_server_plan(context(), "k2", plan);
        // A refusal by the service and a caller that left both end with ok false; abandoned tells
        // them apart, and outcome_message words them differently.
        EXPECT_FALSE(outcome.ok);
        EXPECT_FALSE(outcome.abandoned);
        EXPECT_EQ(changes_sent(), c.sent);
        EXPECT_EQ(outcome.installed, c.installed);
        EXPECT_EQ(outcome.uninstalled, Ids{});
        EXPECT_EQ(outcome.failed_id, Text(c.failed_id));
        EXPECT_EQ(utf8(service::outcome_message(outcome, plan)), c.message);
        EXPECT_NE(outcome.failure.reason.find("/apply/"), std::string::npos) << "the reason names the call";
    }
}

TEST_F(PluginSetService, AChangeOnceBegunFinishesWhenTheCallerGoesAndNoneBeginsAfter) {
    bool gone = false;
    ui.on_events = [&] {
        if (service.requests().size() >= 2) gone = true;  // the first install's removal has gone out
    };
    // Three changes are planned. The caller goes during the first one, which still runs to its
    // end, since stopping after the removal would leave the server without plugin 1. The install
    // of 2 and the uninstall of 3 are then dropped.
    const ServerPlan plan = service::plan_server({"1", "2"}, listed({"3"}));
    const auto outcome = service::apply_server_plan({account, settings, ui, [&] { return gone; }}, "k2", plan);
    ASSERT_TRUE(gone);
    EXPECT_FALSE(outcome.ok);
    EXPECT_TRUE(outcome.abandoned);
    EXPECT_EQ(outcome.installed, (Ids{"1"}));
    EXPECT_EQ(changes_sent(), (Texts{"sort", "unInstallPlugin 1", "sort", "installPlugin 1"}));
    EXPECT_EQ(utf8(service::outcome_message(outcome, plan)), "窗口已关闭，其余的更改没有进行");
}

}  // namespace
}  // namespace upm::testing
