// The five service calls end to end against the stand-in service over loopback.

#include "service/service_calls.hpp"

#include <algorithm>
#include <chrono>
#include <functional>
#include <utility>

#include "local_servers.hpp"
#include "service/sign_request.hpp"
#include "service_test_support.hpp"

namespace upm::testing {
namespace {

using service::MembershipInfo;
using service::PluginEntry;
using service::ServiceContext;

// Sends the service calls over HTTP and checks what goes out, how the answers become records and
// what the user is told. A call that goes well takes two requests: /sort, whose answer goes into
// the sign, and then the call itself with the sign at the end of its query. Tests set the
// fixture's shared state first (account, settings, server_key, the service's faults), make the
// call, then compare the request record with the messages in ui. Both records grow from call to
// call, so loops over cases clear what they compare. The pending calls start without waiting and
// show their messages when finished.
class ServiceCalls : public ServiceFixture {
protected:
    ServiceContext context() { return {account, settings, ui}; }

    // The result of the fetch is not returned, and a failed one leaves the list empty. Since a
    // good answer can hold no plugins either, tests tell the two apart by ui.messages.
    std::vector<PluginEntry> catalogue() {
        std::vector<PluginEntry> list;
        service::fetch_plugin_catalogue(context(), list);
        return list;
    }
    std::vector<PluginEntry> server_plugins() {
        std::vector<PluginEntry> list;
        service::fetch_server_plugins(context(), server_key, list);
        return list;
    }
};

TEST_F(ServiceCalls, CatalogueSendsSortThenTheCallAndReadsEveryRecord) {
    const auto list = catalogue();
    EXPECT_TRUE(ui.messages.empty());
    ASSERT_EQ(list.size(), 6u);
    EXPECT_EQ(list[0],
              (PluginEntry{"1", gbk("传送菜单"), "0", gbk("星河工作室"), gbk("玩家之间的传送请求与回城点"), ""}));
    EXPECT_EQ(list[2].price, "9.9");
    EXPECT_EQ(list[5].pluginName, gbk("VIP特权"));
    for (const auto& entry : list) EXPECT_EQ(entry.enable, "") << "catalogue entries never carry enable";

    const auto requests = service.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].endpoint, "sort");
    // The text to be signed joins the same name=value pairs as the query below, but with ysq
    // between them in place of '&'.
    EXPECT_EQ(requests[0].query, "text=appid=10001ysqappkey=dehf2seljzx8hpsjsj&signKey=408197");
    EXPECT_EQ(requests[1].endpoint, "getEPlugin");
    // The query is compared without its sign; whether the sign is right is the service's verdict
    // in sign_ok.
    EXPECT_EQ(without_sign(requests[1].query), "appid=10001&appkey=dehf2seljzx8hpsjsj");
    EXPECT_TRUE(ends_with_sign(requests[1].query)) << requests[1].query;
    EXPECT_EQ(requests[1].sign_ok, true);
    // The parameters travel in the query although the method is POST, so the body stays empty.
    for (const auto& r : requests) {
        EXPECT_EQ(r.method, "POST");
        EXPECT_EQ(r.body_length, 0);
    }
}

TEST_F(ServiceCalls, CatalogueListingSendsTheSameCallsAndReadsWhatTheListShows) {
    std::vector<PluginEntry> list;
    service::fetch_catalogue_listing(context(), list);
    EXPECT_TRUE(ui.messages.empty());
    ASSERT_EQ(list.size(), 6u);
    // The listing leaves author and description empty, although the same answer gives both for
    // plugin 1 in the full catalogue above.
    EXPECT_EQ(list[0], (PluginEntry{"1", gbk("传送菜单"), "0", "", "", ""}));
    EXPECT_EQ(list[2].price, "9.9");
    EXPECT_EQ(list[5].pluginName, gbk("VIP特权"));
    const auto requests = service.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].query, "text=appid=10001ysqappkey=dehf2seljzx8hpsjsj&signKey=408197");
    EXPECT_EQ(requests[1].endpoint, "getEPlugin");
    EXPECT_EQ(without_sign(requests[1].query), "appid=10001&appkey=dehf2seljzx8hpsjsj");
    EXPECT_EQ(requests[1].sign_ok, true);

    service.set_faults(R"({"getEPlugin": {"code": 403}})");
    // The six entries of the first call are still in the list; without this the check for
    // emptiness would look at them.
    list.clear();
    ui.messages.clear();
    service::fetch_catalogue_listing(context(), list);
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(messages_of(ui), (std::vector<Message>{{"获取插件列表失败！", MessageIcon::None}}));
}

TEST_F(ServiceCalls, EveryCallAsksForAFreshSign) {
    catalogue();
    catalogue();
    // The two calls are identical, and still the second one gets its own /sort: a sign is not kept
    // for reuse.
    EXPECT_EQ(service.endpoints(), (std::vector<std::string>{"sort", "getEPlugin", "sort", "getEPlugin"}));
}

TEST_F(ServiceCalls, ServerPluginsCarryTheServerKeyAndEnable) {
    const auto list = server_plugins();
    EXPECT_TRUE(ui.messages.empty());
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0], (PluginEntry{"1", gbk("传送菜单"), "0", gbk("星河工作室"), gbk("玩家之间的传送请求与回城点"),
                                    gbk("是")}));
    EXPECT_EQ(list[1].id, "3");
    EXPECT_EQ(list[1].enable, gbk("否"));
    const auto requests = service.requests();
    ASSERT_EQ(requests.size(), 2u);
    // The server key enters the text to be signed as a third pair, in the same order as in the
    // query.
    EXPECT_EQ(requests[0].query, "text=appid=10001ysqappkey=dehf2seljzx8hpsjsjysqserverKey=srvkey01&signKey=408197");
    EXPECT_EQ(without_sign(requests[1].query), "appid=10001&appkey=dehf2seljzx8hpsjsj&serverKey=srvkey01");
    EXPECT_EQ(requests[1].sign_ok, true);
}

TEST_F(ServiceCalls, MembershipReadsTheFirstDataElement) {
    MembershipInfo info;
    service::fetch_membership(context(), info);
    EXPECT_TRUE(ui.messages.empty());
    // The values are isexpire and end_time from the answer. The time is kept as the text that
    // came, not parsed.
    EXPECT_EQ(info, (MembershipInfo{gbk("否"), "2025-01-31T08:00:00"}));
    const auto requests = service.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].endpoint, "getVipInfo");
    EXPECT_EQ(without_sign(requests[1].query), "appid=10001&appkey=dehf2seljzx8hpsjsj");
    EXPECT_EQ(requests[1].sign_ok, true);
}

TEST_F(ServiceCalls, InstallAndUninstallChangeTheServersList) {
    EXPECT_TRUE(service::request_install(context(), "2", server_key));
    EXPECT_TRUE(service::request_uninstall(context(), "1", server_key));
    EXPECT_EQ(messages_of(ui), (std::vector<Message>{{"插件安装成功!", MessageIcon::Information},
                                                     {"插件卸载成功!", MessageIcon::Information}}));
    const auto requests = service.requests();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[0].query, "text=pluginId=2ysqserverKey=srvkey01&signKey=408197");
    EXPECT_EQ(requests[1].endpoint, "installPlugin");
    // userId goes out empty and is missing from the text to be signed, which holds pluginId and
    // serverKey alone. The uninstall request has no userId at all. Adding it to the signed text
    // would change the sign.
    EXPECT_EQ(without_sign(requests[1].query), "pluginId=2&serverKey=srvkey01&userId=");
    EXPECT_TRUE(ends_with_sign(requests[1].query));
    EXPECT_EQ(requests[1].sign_ok, true);
    EXPECT_EQ(requests[3].endpoint, "unInstallPlugin");
    EXPECT_EQ(without_sign(requests[3].query), "pluginId=1&serverKey=srvkey01");
    EXPECT_EQ(requests[3].sign_ok, true);

    // The list holds every plugin the account has for the server: the uninstalled one stays,
    // not enabled; the installed one comes at the end.
    const auto list = server_plugins();
    ASSERT_EQ(list.size(), 3u);
    const std::pair<Text, Text> expected[] = {{"1", gbk("否")}, {"3", gbk("否")}, {"2", gbk("是")}};
    for (std::size_t i = 0; i < list.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(list[i].id, expected[i].first);
        EXPECT_EQ(list[i].enable, expected[i].second);
    }
}

TEST_F(ServiceCalls, EmptyAccountAndServerKeyStillGoOut) {
    account.app_id.clear();
    account.app_key.clear();
    server_key.clear();
    catalogue();
    server_plugins();
    service::request_install(context(), "2", server_key);
    const auto requests = service.requests();
    // Three calls give six requests: /sort stands at 0, 2 and 4, the signed calls at 1, 3 and 5,
    // which the indexes below rely on.
    ASSERT_EQ(requests.size(), 6u);
    // An empty value keeps its name and equals sign, so the text has the same shape as with an
    // account filled in.
    EXPECT_EQ(requests[0].query, "text=appid=ysqappkey=&signKey=408197");
    EXPECT_EQ(without_sign(requests[1].query), "appid=&appkey=");
    EXPECT_EQ(without_sign(requests[3].query), "appid=&appkey=&serverKey=");
    EXPECT_EQ(without_sign(requests[5].query), "pluginId=2&serverKey=&userId=");
    for (const int i : {1, 3, 5}) EXPECT_EQ(requests[i].sign_ok, true);
    EXPECT_EQ(messages_of(ui), (std::vector<Message>{{"获取插件列表失败！", MessageIcon::None},
                                                     {"获取插件列表失败！", MessageIcon::None},
                                                     {"插件安装失败!", MessageIcon::Error}}));
}

TEST_F(ServiceCalls, ValuesAreEncodedAndTheSignStillHolds) {
    // The key holds characters with a meaning of their own in a query ('&', blank, '#') and two
    // Chinese ones. The text is in code page 936 but goes out as percent-encoded UTF-8: 密 becomes
    // %E5%AF%86. An unescaped '&' would cut the key short after "a".
    account.app_key = "a&b #c" + gbk("密钥");
    catalogue();
    const auto requests = service.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].query, "text=appid=10001ysqappkey=a%26b%20%23c%E5%AF%86%E9%92%A5&signKey=408197");
    EXPECT_EQ(without_sign(requests[1].query), "appid=10001&appkey=a%26b%20%23c%E5%AF%86%E9%92%A5");
    EXPECT_EQ(requests[1].sign_ok, true);
    EXPECT_EQ(messages_of(ui), (std::vector<Message>{{"获取插件列表失败！", MessageIcon::None}}));  // no such account
}

TEST_F(ServiceCalls, InvalidSigningSettingsSendNothing) {
    struct Case {
        const char* name;
        const char* key;
        const char* arrangement;
        const char* message;
    };
    // The two bad keys are one step from the valid 408197: the last digit missing, or a letter in
    // its place. The right count of numbers does not make an arrangement valid: the last one here
    // has 24, just like the other arrangement that gets as far as a sign further down.
    const Case cases[] = {
        {"short key", "40819", kDefaultArrangement, "设置 插件服务/签名密钥 无效"},
        {"letters in key", "40819x", kDefaultArrangement, "设置 插件服务/签名密钥 无效"},
        {"short arrangement", "408197", "1 15 2 16", "设置 插件服务/签名排列 无效"},
        {"arrangement of another form", "408197", "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 1 2 3 4 5 6 7 8",
         "设置 插件服务/签名排列 无效"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        settings.signing_key = c.key;
        settings.arrangement = c.arrangement;
        ui.messages.clear();
        std::vector<PluginEntry> list;
        MembershipInfo info;
        service::fetch_plugin_catalogue(context(), list);
        service::fetch_server_plugins(context(), server_key, list);
        service::fetch_membership(context(), info);
        EXPECT_FALSE(service::request_install(context(), "1", server_key));
        EXPECT_FALSE(service::request_uninstall(context(), "1", server_key));
        EXPECT_TRUE(list.empty());
        // Three fetches and two changes give five equal messages: the text names the setting at
        // fault and not the call that was tried.
        EXPECT_EQ(messages_of(ui), std::vector<Message>(5, {c.message, MessageIcon::Error}));
        EXPECT_TRUE(service.requests().empty());
    }
}

// No service address, no call: each call says where to set it instead of failing, and it says so
// before looking at the signing settings.
TEST_F(ServiceCalls, WithoutAServiceAddressEachCallSaysWhereToSetIt) {
    const struct {
        const char* name;
        const char* key;
    } cases[] = {{"valid signing settings", "408197"}, {"invalid signing key as well", "40819"}};
    const Message not_set{"未设置插件服务地址：请在 Config/Config.ini 的 [插件服务] 中设置 地址", MessageIcon::Warning};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        settings.base_url.clear();
        settings.signing_key = c.key;
        ui.messages.clear();
        std::vector<PluginEntry> list;
        MembershipInfo info;
        service::fetch_plugin_catalogue(context(), list);
        service::fetch_catalogue_listing(context(), list);
        service::fetch_server_plugins(context(), server_key, list);
        service::fetch_membership(context(), info);
        service::request_install(context(), "1", server_key);
        service::request_uninstall(context(), "1", server_key);
        EXPECT_TRUE(list.empty());
        EXPECT_EQ(info, MembershipInfo{});
        // Six calls this time, as the listing is among them, and again one message from each.
        EXPECT_EQ(messages_of(ui), std::vector<Message>(6, not_set));
        // The counter is not reset between the cases, so 0 after the second one covers both.
        EXPECT_EQ(ui.event_rounds, 0) << "no request was started";
    }
}

TEST_F(ServiceCalls, DigestThatCannotBeComputedSignsNothing) {
    // As md5_upper_hex answers when the crypto library refuses MD5.
    const auto failed_digest = [](std::string_view) { return Text(); };
    // The digest is passed in as a function. Its empty result has to stop the signing after /sort
    // was answered: sign stays without a value, so a caller has nothing to send a request with.
    const service::Signing failed = service::sign_request(context(), "appid=10001ysqappkey=k", failed_digest);
    EXPECT_EQ(failed.sign, std::nullopt);
    EXPECT_EQ(failed.sort_failure, "") << "the /sort request itself was answered";
    EXPECT_EQ(messages_of(ui), (std::vector<Message>{{"签名失败！", MessageIcon::Error}}));
    EXPECT_EQ(service.endpoints(), std::vector<std::string>{"sort"});

    ui.messages.clear();
    const auto real = service::sign_request(context(), "appid=10001ysqappkey=k").sign;
    ASSERT_TRUE(real.has_value());
    // An MD5 digest has 32 hex digits, so a length of 48 shows that the sign is more than the bare
    // digest.
    EXPECT_EQ(real->size(), 48u);
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(ServiceCalls, ExtraAuthorityOfTheSettingsIsTrustedForTheService) {
    for (const bool named : {true, false}) {
        SCOPED_TRACE(named ? "authority named" : "authority not named");
        // A new server for each round, so that the requests counted below belong to this round
        // alone.
        TlsServer tls(TlsCertificate::Trusted);
        settings.base_url = tls.url("/apply");
        settings.ca_file = named ? tls.ca_file() : std::filesystem::path();
        ui.messages.clear();
        MembershipInfo info;
        service::fetch_membership(context(), info);
        // The stand-in answers "ok", which is no membership answer; what matters is that it was asked.
        EXPECT_EQ(messages_of(ui), (std::vector<Message>{{"获取会员信息失败！", MessageIcon::None}}));
        // The first request is /sort and the second getVipInfo, which goes out because "ok" is
        // accepted as an answer to /sort. With the authority named both arrive; without it the
        // connection is given up before a request is sent.
        EXPECT_EQ(tls.request_arrived(1), named);
        EXPECT_EQ(tls.request_arrived(2), named);
    }
}

// Another key is refused by /sort itself (403): the call never goes out (a sign made of the
// refusal would only be refused too). Another arrangement makes a sign the service refuses.
TEST_F(ServiceCalls, SignsWithAnotherKeyOrArrangementAreRefused) {
    struct Case {
        const char* name;
        const char* key;
        const char* arrangement;
        std::vector<std::string> endpoints;
        std::vector<std::string> reasons;
    };
    const std::string sort_refused =
        "签名请求（/sort）失败，调用没有发送：http://127.0.0.1:PORT/apply/sort：HTTP 状态 403 Forbidden";
    const Case cases[] = {
        {"other key", "123456", kDefaultArrangement, {"sort", "sort"}, {sort_refused, sort_refused}},
        {"other arrangement",
         "408197",
         "16 15 2 1 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 2 1 16 15",
         {"sort", "getEPlugin", "sort", "installPlugin"},
         {"http://127.0.0.1:PORT/apply/getEPlugin：服务返回 code 403：签名错误",
          "http://127.0.0.1:PORT/apply/installPlugin：服务回答 sign error"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        service.clear_record();
        ui.messages.clear();
        settings.signing_key = c.key;
        settings.arrangement = c.arrangement;
        EXPECT_TRUE(catalogue().empty());
        EXPECT_FALSE(service::request_install(context(), "2", server_key));
        EXPECT_EQ(messages_of(ui), (std::vector<Message>{{"获取插件列表失败！", MessageIcon::None},
                                                         {"插件安装失败!", MessageIcon::Error}}));
        // Both cases show the same two messages. The reasons beside them tell a refusal at /sort
        // from one at the call itself.
        EXPECT_EQ(reasons_of(ui), c.reasons);
        EXPECT_EQ(service.endpoints(), c.endpoints);
        for (const auto& request : service.requests()) {
            // A /sort request is what a sign is made from and is not judged by one. In the first
            // case the record holds nothing else, so the check below applies to the second case.
            if (request.endpoint == "sort") continue;
            EXPECT_EQ(request.sign_ok, false);
        }
    }
}

TEST_F(ServiceCalls, CatalogueAnswersOfEveryShape) {
    struct Case {
        const char* name;
        std::string fault;  // for getEPlugin
        std::size_t records;
        bool fails;
    };
    // The code in the body decides, not the HTTP status: status 500 with a good body still gives
    // six records. The code has to match exactly, as a number or as text, so 200 and "200" pass
    // while "0200" and "200 " fail. A missing or empty PluginList is an empty catalogue and no
    // failure, hence no message.
    const Case cases[] = {
        {"code as number", R"({"code": 200})", 6, false},
        {"code as text", R"({"code": "200"})", 6, false},
        {"code with blank", R"({"code": "200 "})", 0, true},
        {"code with leading zero", R"({"code": "0200"})", 0, true},
        {"code zero", R"({"code": 0})", 0, true},
        {"error status, good body", R"({"status": 500})", 6, false},
        {"500 page",
         R"({"status": 500, "content_type": "text/html", "body": "<html><body>500 Internal Server Error</body></html>"})",
         0, true},
        {"html error page",
         R"({"content_type": "text/html", "body": "<html><head><meta charset=utf-8></head><body>服务维护中</body></html>"})",
         0, true},
        {"truncated json", R"({"body": "{\"code\": 200, \"PluginList\": [{\"id\": \"1\""})", 0, true},
        {"cut body", R"({"cut": 30})", 0, true},
        {"PluginList missing", R"({"json": {"code": 200}})", 0, false},
        {"PluginList empty", R"({"json": {"code": 200, "PluginList": []}})", 0, false},
        {"redirect", R"({"redirect": "/apply/getEPlugin", "count": 1})", 6, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        service.clear_record();
        ui.messages.clear();
        // The fault is tied to getEPlugin, so /sort still answers normally and the failures come
        // from the catalogue's answer alone.
        service.set_faults(R"({"getEPlugin": )" + c.fault + "}");
        EXPECT_EQ(catalogue().size(), c.records);
        EXPECT_EQ(messages_of(ui),
                  (c.fails ? std::vector<Message>{{"获取插件列表失败！", MessageIcon::None}} : std::vector<Message>{}));
    }
}

TEST_F(ServiceCalls, PluginListOfOddElementsStillGivesRecords) {
    service.set_faults(R"({"getEPlugin": {"json": {"code": 200, "PluginList": [
        {"id": 7, "price": 9.9, "pluginName": null, "author": true, "enable": "x"},
        {"id": "12\n/shutdown", "pluginName": "关闭"}]}}})");
    const auto list = catalogue();
    EXPECT_TRUE(ui.messages.empty());
    ASSERT_EQ(list.size(), 2u);
    // Values that are not strings are turned into text: 7 gives "7", 9.9 gives "9.9", null gives
    // an empty text and true gives "-1". The enable in the answer is passed over, because the
    // catalogue does not read it, and a missing describe stays empty.
    EXPECT_EQ(list[0], (PluginEntry{"7", "", "9.9", "-1", "", ""}));
    // The id keeps its line break: reading takes the value as it came and does not judge it.
    EXPECT_EQ(list[1], (PluginEntry{"12\n/shutdown", gbk("关闭"), "", "", "", ""}));
}

TEST_F(ServiceCalls, PluginListAsAnObjectGivesNoRealRecords) {
    service.set_faults(R"({"getEPlugin": {"json": {"code": 200, "PluginList": {"id": "1", "pluginName": "x"}}}})");
    const auto list = catalogue();
    EXPECT_TRUE(ui.messages.empty());
    // An object counts its members, and no member answers "[0].id": two empty records.
    EXPECT_EQ(list, std::vector<PluginEntry>(2));
}

TEST_F(ServiceCalls, TenThousandPlugins) {
    std::string catalogue_json = R"({"catalogue": [)";
    // The price is i % 3, so plugin 10000 gets "1" (10000 = 3 * 3333 + 1), as expected of the last
    // entry below.
    for (int i = 1; i <= 10000; ++i) {
        if (i > 1) catalogue_json += ",";
        catalogue_json += R"({"id": ")" + std::to_string(i) + R"(", "pluginName": "插件)" + std::to_string(i) +
                          R"(", "price": ")" + std::to_string(i % 3) + R"(", "author": "作者", "describe": "说明"})";
    }
    service.set_data(catalogue_json + "]}");
    const auto list = catalogue();
    ASSERT_EQ(list.size(), 10000u);
    EXPECT_EQ(list[9999], (PluginEntry{"10000", gbk("插件10000"), "1", gbk("作者"), gbk("说明"), ""}));
}

TEST_F(ServiceCalls, MembershipAnswers) {
    struct Case {
        const char* name;
        std::string fault;  // for getVipInfo
        MembershipInfo info;
        bool fails;
    };
    // Success is code 0 here, where the catalogue wants 200, and again text is as good as a
    // number. A failed call leaves info as it was constructed, which is what the empty braces
    // stand for.
    const Case cases[] = {
        {"code as text", R"({"code": "0"})", {gbk("否"), "2025-01-31T08:00:00"}, false},
        {"code 1", R"({"code": 1})", {}, true},
        {"html page", R"({"body": "<html>502 Bad Gateway</html>"})", {}, true},
        {"only the first element counts",
         R"({"json": {"code": 0, "data": [{"isexpire": "是", "end_time": "2020-01-01T00:00:00"}, {"isexpire": "否"}]}})",
         {gbk("是"), "2020-01-01T00:00:00"},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        service.clear_record();
        ui.messages.clear();
        service.set_faults(R"({"getVipInfo": )" + c.fault + "}");
        MembershipInfo info;
        service::fetch_membership(context(), info);
        EXPECT_EQ(info, c.info);
        EXPECT_EQ(messages_of(ui),
                  (c.fails ? std::vector<Message>{{"获取会员信息失败！", MessageIcon::None}} : std::vector<Message>{}));
    }
}

TEST_F(ServiceCalls, InstallAnswersAreComparedWhole) {
    struct Case {
        const char* name;
        std::string fault;
        bool succeeds;
    };
    // Two bodies mean success, 0000 and 0001, for installs and uninstalls alike. The HTTP status
    // plays no part, as 0000 with status 500 shows. Nothing is trimmed: one line break after 0000
    // or one blank before it makes the answer a failure.
    const Case cases[] = {
        {"0000", R"({"body": "0000"})", true},
        {"0001", R"({"body": "0001"})", true},
        {"0000 with error status", R"({"body": "0000", "status": 500})", true},
        {"1", R"({"body": "1"})", false},
        {"0000 and line break", R"({"body": "0000\n"})", false},
        {"blank before", R"({"body": " 0000"})", false},
        {"empty", R"({"body": ""})", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ui.messages.clear();
        // The same answer goes to both endpoints, so each case checks that they judge it alike.
        service.set_faults(R"({"installPlugin": )" + c.fault + R"(, "unInstallPlugin": )" + c.fault + "}");
        service::request_install(context(), "2", server_key);
        service::request_uninstall(context(), "2", server_key);
        const std::vector<Message> expected =
            c.succeeds
                ? std::vector<Message>{{"插件安装成功!", MessageIcon::Information},
                                       {"插件卸载成功!", MessageIcon::Information}}
                : std::vector<Message>{{"插件安装失败!", MessageIcon::Error}, {"插件卸载失败!", MessageIcon::Error}};
        EXPECT_EQ(messages_of(ui), expected);
    }
}

TEST_F(ServiceCalls, ServiceDownFailsEveryCall) {
    settings.base_url = "http://127.0.0.1:" + std::to_string(unused_port()) + "/apply";
    std::vector<PluginEntry> list;
    MembershipInfo info;
    service::fetch_plugin_catalogue(context(), list);
    service::fetch_membership(context(), info);
    service::request_install(context(), "1", server_key);
    service::request_uninstall(context(), "1", server_key);
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(info, MembershipInfo{});
    // Fetches fail with a message without an icon, installs and uninstalls with the error icon.
    // The texts do not tell a dead service from a refusal; that is left to the reason kept beside
    // the message.
    EXPECT_EQ(messages_of(ui), (std::vector<Message>{{"获取插件列表失败！", MessageIcon::None},
                                                     {"获取会员信息失败！", MessageIcon::None},
                                                     {"插件安装失败!", MessageIcon::Error},
                                                     {"插件卸载失败!", MessageIcon::Error}}));
}

TEST_F(ServiceCalls, StalledServiceTimesOut) {
    settings.timeout_seconds = 1;
    service.set_faults(R"({"getEPlugin": {"delay": 30}})");
    const auto started = std::chrono::steady_clock::now();
    EXPECT_TRUE(catalogue().empty());
    // The bound lies far from both the limit of 1 second and the delay of 30: a slow machine still
    // passes, but a call that ignored the limit would not.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(15));
    EXPECT_EQ(messages_of(ui), (std::vector<Message>{{"获取插件列表失败！", MessageIcon::None}}));
    // The wait has to let the user interface handle its events; a call that simply blocked would
    // leave this at 0.
    EXPECT_GT(ui.event_rounds, 0);
}

TEST_F(ServiceCalls, AbandonedCallSendsAndShowsNothingMore) {
    // The waiting window closes during the /sort request: the service holds its answer until then.
    service.set_faults(R"({"sort": {"hold": true, "count": 1}})");
    bool gone = false;
    ui.on_events = [&] {
        // Nothing happens until /sort is on record. Then gone is set before the answer is
        // released, so the answer finds the caller already gone, and the first condition keeps the
        // release from running twice.
        if (gone || service.requests().empty()) return;
        gone = true;
        service.release_held();
    };
    std::vector<PluginEntry> list;
    service::fetch_plugin_catalogue({account, settings, ui, [&] { return gone; }}, list);
    ui.on_events = nullptr;
    EXPECT_TRUE(gone);
    EXPECT_TRUE(list.empty());
    EXPECT_TRUE(ui.messages.empty());
    // The caller is asked about again after /sort was answered, so getEPlugin does not follow.
    EXPECT_EQ(service.endpoints(), std::vector<std::string>{"sort"});
}

// The start-up's pair goes out at once: the membership call is answered while the catalogue's
// answer is still held, and yet its message waits for the catalogue's, taken first.
TEST_F(ServiceCalls, PendingPairIsInFlightAtOnceAndTellsInTheOrderTaken) {
    // Both codes are failures, so that each call has a message and the order of the two can be
    // seen. The hold keeps back the catalogue's answer alone.
    service.set_faults(R"({"getEPlugin": {"hold": true, "code": "500"}, "getVipInfo": {"code": "1"}})");
    // Declared before the two pending calls, so it is destroyed after them.
    const ServiceContext shared = context();
    service::PendingCatalogueListing catalogue_call(shared);
    service::PendingMembership membership_call(shared);
    // Driving the pending calls moves both along, while the loop waits for the membership alone.
    // The deadline turns a call that does not get on into a failed check instead of a hang.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!membership_call.advance() && std::chrono::steady_clock::now() < deadline) service::drive_pending_calls(10);
    // advance may be asked again once the call is done and still says true, which tells a finished
    // call from a loop that ran into its deadline.
    ASSERT_TRUE(membership_call.advance());
    EXPECT_FALSE(catalogue_call.advance()) << "its answer is held";
    EXPECT_TRUE(ui.messages.empty()) << "nothing is shown before its turn";
    // finish waits for its call, so the held answer has to be let go before the catalogue is
    // taken.
    service.release_held();

    std::vector<PluginEntry> list;
    catalogue_call.finish(list);
    MembershipInfo info;
    membership_call.finish(info);
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(info, MembershipInfo{});
    EXPECT_EQ(messages_of(ui), (std::vector<Message>{{"获取插件列表失败！", MessageIcon::None},
                                                     {"获取会员信息失败！", MessageIcon::None}}));
    std::vector<std::string> endpoints = service.endpoints();
    ASSERT_EQ(endpoints.size(), 4u);
    EXPECT_EQ(endpoints[0], "sort");
    EXPECT_EQ(endpoints[1], "sort");
    // Both /sort requests are out before either call follows, but which call follows first depends
    // on timing. Sorting these two places keeps the check independent of it.
    std::sort(endpoints.begin() + 2, endpoints.end());
    EXPECT_EQ(endpoints[2], "getEPlugin");
    EXPECT_EQ(endpoints[3], "getVipInfo");
}

TEST_F(ServiceCalls, PendingPairReadsWhatTheWaitingCallsRead) {
    const ServiceContext shared = context();
    service::PendingCatalogueListing catalogue_call(shared);
    service::PendingMembership membership_call(shared);
    std::vector<PluginEntry> pending_list;
    // finish may be called without a single advance before it; it then drives the call to its end
    // by itself.
    catalogue_call.finish(pending_list);
    MembershipInfo pending_info;
    membership_call.finish(pending_info);

    std::vector<PluginEntry> list;
    service::fetch_catalogue_listing(context(), list);
    MembershipInfo info;
    service::fetch_membership(context(), info);
    EXPECT_EQ(pending_list, list);
    // Two failed calls would compare equal as well, both being empty, so this and the check of
    // end_time show that something was really read.
    EXPECT_FALSE(list.empty());
    EXPECT_EQ(pending_info, info);
    EXPECT_FALSE(info.end_time.empty());
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_GT(ui.event_rounds, 0);
}

// A /sort request that gets no answer ends its call: the call is not sent with a sign made of
// nothing, so a stalled service costs the pair one time limit, not two.
TEST_F(ServiceCalls, PendingCallEndsWhenItsSortGetsNoAnswer) {
    settings.timeout_seconds = 1;
    service.set_faults(R"({"sort": {"delay": 30}})");
    const ServiceContext shared = context();
    service::PendingCatalogueListing catalogue_call(shared);
    service::PendingMembership membership_call(shared);
    std::vector<PluginEntry> list;
    // While this waits, the time of the membership call runs too, as both were started above. Its
    // finish therefore does not have to begin a new wait of the full limit.
    catalogue_call.finish(list);
    MembershipInfo info;
    membership_call.finish(info);
    EXPECT_EQ(messages_of(ui), (std::vector<Message>{{"获取插件列表失败！", MessageIcon::None},
                                                     {"获取会员信息失败！", MessageIcon::None}}));
    EXPECT_EQ(service.endpoints(), (std::vector<std::string>{"sort", "sort"}));
}

// What a catalogue answer that is no success says beside its message.
TEST_F(ServiceCalls, AnAnswerThatIsNoSuccessSaysWhy) {
    // A msg or message from the service is added after its code, with a line break turned into a
    // blank so that the reason stays on one line. Without a code the reason tells what came
    // instead: nothing, JSON without a code ("[1,2]" is 5 bytes) or no JSON ("<html>" is 6). With
    // status 404 the status is named and the body's own code is not.
    const struct {
        const char* fault;
        const char* reason;
    } cases[] = {
        {R"({"getEPlugin": {"json": {"code": 500, "msg": "维护中\n请稍后"}}})",
         "http://127.0.0.1:PORT/apply/getEPlugin：服务返回 code 500：维护中 请稍后"},
        {R"({"getEPlugin": {"json": {"code": "E1"}}})", "http://127.0.0.1:PORT/apply/getEPlugin：服务返回 code E1"},
        {R"({"getEPlugin": {"json": {"code": 7, "message": "busy"}}})",
         "http://127.0.0.1:PORT/apply/getEPlugin：服务返回 code 7：busy"},
        {R"({"getEPlugin": {"body": ""}})", "http://127.0.0.1:PORT/apply/getEPlugin：响应为空"},
        {R"({"getEPlugin": {"body": "[1,2]"}})", "http://127.0.0.1:PORT/apply/getEPlugin：响应是 JSON，但没有 code（5 字节）"},
        {R"({"getEPlugin": {"body": "<html>"}})", "http://127.0.0.1:PORT/apply/getEPlugin：响应不是有效的 JSON（6 字节）"},
        {R"({"getEPlugin": {"status": 404, "body": "{\"code\": 404}"}})",
         "http://127.0.0.1:PORT/apply/getEPlugin：HTTP 状态 404 Not Found"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        service.clear_record();
        service.set_faults(c.fault);
        ui.messages.clear();
        EXPECT_TRUE(catalogue().empty());
        EXPECT_EQ(messages_of(ui), (std::vector<Message>{{"获取插件列表失败！", MessageIcon::None}}));
        EXPECT_EQ(reasons_of(ui), std::vector<std::string>{c.reason});
    }
}

// The same for every call that waits: a /sort that fails, is refused or answers nothing ends the
// call there, so nothing else is sent (the APPKEY not once more), a silent service costs one
// time limit, and the call's own message says why.
TEST_F(ServiceCalls, FailedOrEmptySortEndsEveryCall) {
    struct Fault {
        const char* name;
        const char* json;
        const char* reason;
    };
    // The reason of the silent case quotes the limit of 1 second, so it has to change together
    // with timeout_seconds below.
    const Fault faults[] = {
        {"silent", R"({"sort": {"delay": 30}})",
         "签名请求（/sort）失败，调用没有发送：http://127.0.0.1:PORT/apply/sort：712 服务器未响应! "
         "请求已发送，等待响应超时（1 秒内没有收到或发出任何数据）"},
        {"refused", R"({"sort": {"status": 500, "body": "no"}})",
         "签名请求（/sort）失败，调用没有发送：http://127.0.0.1:PORT/apply/sort：HTTP 状态 500 Internal Server Error"},
        {"empty", R"({"sort": {"body": ""}})", "签名请求（/sort）失败，调用没有发送：http://127.0.0.1:PORT/apply/sort：响应为空"},
    };
    struct Call {
        const char* name;
        std::function<void()> run;
        Message message;
    };
    std::vector<PluginEntry> list;
    MembershipInfo info;
    // Each call is kept as a function and builds its context when it is run, after the time limit
    // has been set below. Three faults times five calls make 15 runs.
    const Call calls[] = {
        {"catalogue", [&] { service::fetch_plugin_catalogue(context(), list); }, {"获取插件列表失败！", MessageIcon::None}},
        {"server plugins", [&] { service::fetch_server_plugins(context(), server_key, list); },
         {"获取插件列表失败！", MessageIcon::None}},
        {"membership", [&] { service::fetch_membership(context(), info); }, {"获取会员信息失败！", MessageIcon::None}},
        {"install", [&] { service::request_install(context(), "2", server_key); }, {"插件安装失败!", MessageIcon::Error}},
        {"uninstall", [&] { service::request_uninstall(context(), "1", server_key); },
         {"插件卸载失败!", MessageIcon::Error}},
    };
    settings.timeout_seconds = 1;
    for (const auto& fault : faults) {
        for (const auto& call : calls) {
            SCOPED_TRACE(std::string(fault.name) + " " + call.name);
            service.clear_record();
            service.set_faults(fault.json);
            ui.messages.clear();
            // In the silent case /sort uses up the 1000 ms of the limit. A second request waiting
            // just as long would bring the total to 2000 ms, past the bound of 1900.
            const auto started = std::chrono::steady_clock::now();
            call.run();
            // One limit, and well short of two.
            EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(1900));
            EXPECT_EQ(messages_of(ui), std::vector<Message>{call.message});
            EXPECT_EQ(reasons_of(ui), std::vector<std::string>{fault.reason});
            EXPECT_EQ(service.endpoints(), std::vector<std::string>{"sort"});
        }
    }
    // The list is shared by the catalogue and server runs and not cleared between them, so one
    // check at the end covers all six.
    EXPECT_TRUE(list.empty());
}

}  // namespace
}  // namespace upm::testing
