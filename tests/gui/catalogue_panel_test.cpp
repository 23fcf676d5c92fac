// The main window's catalogue list, its counts and the membership label, filled from the
// stand-in service over loopback, on the offscreen platform.

#include "gui/catalogue_panel.hpp"

#include <QLabel>
#include <QPointer>
#include <QTreeWidget>
#include <memory>

#include "service_window_support.hpp"

namespace upm::testing {
namespace {

using Rows = std::vector<std::vector<std::string>>;
using Texts = std::vector<std::string>;

// The widgets stand alone, without a main window; the account, settings, service and recording ui
// come from the base fixture.
class CataloguePanel : public ServiceFixture {
protected:
    // Runs before the first fixture object is built, which matters because the widgets are members
    // and Qt allows no widget without an application.
    static void SetUpTestSuite() { ensure_application(); }

    // The base goes first. The labels then get known starting texts, so a test can tell a written
    // label from an untouched one.
    void SetUp() override {
        ServiceFixture::SetUp();
        gui::set_up_catalogue_list(list);
        free_count.setText(QStringLiteral("0"));
        paid_count.setText(QStringLiteral("0"));
        membership.setText(QStringLiteral("未开通"));
    }

    void fill() { gui::fill_plugin_catalogue(account, settings, {list, free_count, paid_count}, ui); }
    // The gui:: is required: inside the class the plain name finds this method and not the
    // function under test.
    void show_membership() { gui::show_membership(account, settings, membership, ui); }

    Texts counts() const { return {free_count.text().toStdString(), paid_count.text().toStdString()}; }

    QTreeWidget list;
    QLabel free_count;
    QLabel paid_count;
    QLabel membership;
};

TEST_F(CataloguePanel, ListHasItsThreeColumns) {
    EXPECT_EQ(headers_of(list), (Texts{"ID", "插件名称", "插件类型"}));
    EXPECT_EQ(list.columnWidth(0), 50);
    EXPECT_EQ(list.columnWidth(1), 200);
    EXPECT_EQ(list.columnWidth(2), 200);
}

// Rows keep the order of the ids. Plugins 1, 2 and 5 are free and 3, 4 and 6 are VIP, which gives
// the counts 3 and 3, free first.
TEST_F(CataloguePanel, FillShowsEveryPluginWithItsTypeAndTheCounts) {
    fill();
    EXPECT_EQ(rows_of(list), (Rows{{"1", "传送菜单", "免费"},
                                   {"2", "新手礼包", "免费"},
                                   {"3", "商店系统", "VIP"},
                                   {"4", "领地保护", "VIP"},
                                   {"5", "自动公告", "免费"},
                                   {"6", "VIP特权", "VIP"}}));
    // The number is stored beside the shown text, under its own role on column 0, so code can take
    // the id without parsing the cell.
    for (int i = 0; i < list.topLevelItemCount(); ++i)
        EXPECT_EQ(list.topLevelItem(i)->data(0, gui::kItemValueRole).toLongLong(), i + 1);
    EXPECT_EQ(counts(), (Texts{"3", "3"}));
    // A list left with updates switched off would hold the new rows but not repaint.
    EXPECT_TRUE(list.updatesEnabled());
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(endpoints_with_signs(service), (Texts{"sort", "getEPlugin ok"}));
}

// Six rows and not twelve: a fill clears what the last one added. The endpoints show that nothing
// is kept between fills, as sort and getEPlugin are both asked again.
TEST_F(CataloguePanel, SecondFillReplacesTheRows) {
    fill();
    fill();
    EXPECT_EQ(list.topLevelItemCount(), 6);
    EXPECT_EQ(counts(), (Texts{"3", "3"}));
    EXPECT_EQ(service.endpoints(), (Texts{"sort", "getEPlugin", "sort", "getEPlugin"}));
}

// The price is text, and its leading whole number decides: 9.9 counts as 9 and 10元 as 10, both
// VIP, while 0.5, an empty price and abc count as 0 and are free. A negative price is free too, so
// VIP means greater than zero.
TEST_F(CataloguePanel, TypeFollowsTheIntegerValueOfThePrice) {
    struct Case {
        const char* price;
        const char* type;
    };
    const Case cases[] = {{"0", "免费"}, {"-5", "免费"}, {"0.5", "免费"}, {"", "免费"},
                          {"1", "VIP"},  {"9.9", "VIP"}, {"10元", "VIP"}, {"abc", "免费"}};
    std::string catalogue = R"({"catalogue": [)";
    for (const auto& c : cases) {
        // A catalogue still ending in the opening bracket has no entry yet, so the first one gets
        // no comma before it.
        if (catalogue.back() != '[') catalogue += ",";
        catalogue += R"({"id": "p", "pluginName": "n", "price": ")" + std::string(c.price) + R"("})";
    }
    service.set_data(catalogue + "]}");
    fill();
    ASSERT_EQ(list.topLevelItemCount(), static_cast<int>(std::size(cases)));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].price);
        EXPECT_EQ(list.topLevelItem(static_cast<int>(i))->text(2).toStdString(), cases[i].type);
    }
    EXPECT_EQ(counts(), (Texts{"5", "3"}));
}

// The item value is the id's leading integer, as with prices: x12 gives 0 and -7abc gives -7. The
// JSON numbers 42 and 3 are accepted like strings, and the price of 3 makes the second plugin the
// one VIP.
TEST_F(CataloguePanel, IdsThatAreNoNumberKeepTheirTextWithItemValueZero) {
    service.set_data(R"({"catalogue": [{"id": "x12", "pluginName": "a", "price": "0"},
                                       {"id": 42, "pluginName": "b", "price": 3},
                                       {"id": "-7abc", "pluginName": "c", "price": "0"}]})");
    fill();
    EXPECT_EQ(column_of(list, 0), (Texts{"x12", "42", "-7abc"}));
    EXPECT_EQ(list.topLevelItem(0)->data(0, gui::kItemValueRole).toLongLong(), 0);
    EXPECT_EQ(list.topLevelItem(1)->data(0, gui::kItemValueRole).toLongLong(), 42);
    EXPECT_EQ(list.topLevelItem(2)->data(0, gui::kItemValueRole).toLongLong(), -7);
    EXPECT_EQ(counts(), (Texts{"2", "1"}));
}

TEST_F(CataloguePanel, FailedOrEmptyCatalogueEmptiesTheListAndZeroesTheCounts) {
    struct Case {
        const char* name;
        const char* faults;
        bool message;
    };
    // A null in faults means the service cannot be reached at all. The last case is a successful
    // answer that happens to hold no plugins, so the list is emptied without a message.
    const Case cases[] = {
        {"service down", nullptr, true},
        {"500 page", R"({"getEPlugin": {"status": 500, "content_type": "text/html", "body": "<h1>500</h1>"}})", true},
        {"truncated json", R"({"getEPlugin": {"cut": 40}})", true},
        {"refused sign", R"({"getEPlugin": {"code": 403}})", true},
        {"zero plugins", R"({"getEPlugin": {"json": {"code": 200, "PluginList": []}}})", false},
    };
    // Kept because the unreachable case overwrites the address, and every later case needs the
    // working one back.
    const Text base_url = settings.base_url;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        settings.base_url = base_url;
        service.clear_record();
        // Each case starts from a full list, or the zero rows and counts checked afterwards would
        // prove nothing. This fill succeeds only if the faults of the case before are gone by now.
        fill();
        ASSERT_EQ(list.topLevelItemCount(), 6);
        ui.messages.clear();
        if (c.faults) {
            service.set_faults(c.faults);
        } else {
            settings.base_url = "http://127.0.0.1:" + std::to_string(unused_port()) + "/apply";
        }
        fill();
        EXPECT_EQ(list.topLevelItemCount(), 0);
        EXPECT_EQ(counts(), (Texts{"0", "0"}));
        EXPECT_EQ(messages_of(ui), message_if(c.message, "获取插件列表失败！"));
    }
}

// Unlike a failed call, a missing APPID or APPKEY leaves the earlier rows and counts in place.
TEST_F(CataloguePanel, WithoutAnAccountNothingChanges) {
    fill();
    service.clear_record();
    // Clears one field at a time and puts it back at the end of the round, so each is shown to be
    // required while the other is filled in.
    for (auto* missing : {&account.app_id, &account.app_key}) {
        const Text kept = *missing;
        missing->clear();
        ui.messages.clear();
        fill();
        EXPECT_EQ(messages_of(ui), (std::vector<Message>{{"请先填写APPID和APPKEY", MessageIcon::None}}));
        EXPECT_EQ(list.topLevelItemCount(), 6);
        EXPECT_EQ(counts(), (Texts{"3", "3"}));
        *missing = kept;
    }
    // Covers both rounds: the check comes before any call, so not even sort is asked. The record
    // was cleared after the first fill for this reason.
    EXPECT_TRUE(service.requests().empty());
}

// The end time is shown only when the answer says 否 for isexpire; the string false and an empty
// value both read as expired. The code may be the number 0 or the string "0". Unlike the
// catalogue, an empty account is not stopped beforehand: the service is asked and its failure is
// reported.
TEST_F(CataloguePanel, MembershipCaptions) {
    struct Case {
        const char* name;
        const char* app_id;
        const char* app_key;
        const char* faults;
        const char* caption;
        bool message;
    };
    const Case cases[] = {
        {"running", "10001", "dehf2seljzx8hpsjsj", "{}", "2025-01-31 08:00:00", false},
        {"expired", "10002", "expired0account", "{}", "已到期/未开通", false},
        {"isexpire false", "10001", "dehf2seljzx8hpsjsj",
         R"({"getVipInfo": {"json": {"code": 0, "data": [{"isexpire": "false", "end_time": "2030-01-01T00:00:00"}]}}})",
         "已到期/未开通", false},
        {"isexpire empty", "10001", "dehf2seljzx8hpsjsj",
         R"({"getVipInfo": {"json": {"code": 0, "data": [{"isexpire": "", "end_time": "2030-01-01T00:00:00"}]}}})",
         "已到期/未开通", false},
        {"every T becomes a blank", "10001", "dehf2seljzx8hpsjsj",
         R"({"getVipInfo": {"json": {"code": "0", "data": [{"isexpire": "否", "end_time": "TxT"}]}}})", " x ", false},
        {"error page", "10001", "dehf2seljzx8hpsjsj", R"({"getVipInfo": {"status": 502, "body": "<html>502</html>"}})",
         "已到期/未开通", true},
        {"empty account still asks", "", "", "{}", "已到期/未开通", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        service.clear_record();
        service.set_faults(c.faults);
        ui.messages.clear();
        account.app_id = c.app_id;
        account.app_key = c.app_key;
        // Reset for each case, so the caption of the case before cannot pass for a fresh one.
        membership.setText(QStringLiteral("未开通"));
        show_membership();
        EXPECT_EQ(membership.text().toStdString(), c.caption);
        EXPECT_EQ(messages_of(ui), message_if(c.message, "获取会员信息失败！"));
        EXPECT_EQ(service.endpoints(), (Texts{"sort", "getVipInfo"}));
    }
}

TEST_F(CataloguePanel, ServiceTextsAreShownAsPlainText) {
    service.set_faults(
        R"({"getVipInfo": {"json": {"code": 0, "data": [{"isexpire": "否", "end_time": "<b>2025</b>T<img src=x>"}]}}})");
    // With AutoText a label would render these tags as rich text. Setting it first shows that the
    // calls themselves switch to plain text, whatever the label had before.
    membership.setTextFormat(Qt::AutoText);
    free_count.setTextFormat(Qt::AutoText);
    paid_count.setTextFormat(Qt::AutoText);
    show_membership();
    fill();
    EXPECT_EQ(membership.textFormat(), Qt::PlainText);
    // Only the T between date and time is replaced by a blank; the markup stays as literal
    // characters.
    EXPECT_EQ(membership.text().toStdString(), "<b>2025</b> <img src=x>");
    EXPECT_EQ(free_count.textFormat(), Qt::PlainText);
    EXPECT_EQ(paid_count.textFormat(), Qt::PlainText);
}

// The main window may be torn down while a fill waits for the service: the late answer finds
// no widgets and is dropped without a message. The service holds the answer until the widgets
// are gone, so they always go while the call waits.
TEST_F(CataloguePanel, WidgetsGoneWhileTheServiceAnswersAreLeftAlone) {
    struct Case {
        const char* name;
        const char* faults;
        bool membership;
    };
    const Case cases[] = {
        {"catalogue, failing answer", R"({"getEPlugin": {"hold": true, "code": 500}})", false},
        {"catalogue, good answer", R"({"getEPlugin": {"hold": true}})", false},
        {"membership, failing answer", R"({"getVipInfo": {"hold": true, "code": 1}})", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        service.clear_record();
        service.set_faults(c.faults);
        ui.messages.clear();
        auto owned_list = std::make_unique<QTreeWidget>();
        auto owned_free = std::make_unique<QLabel>();
        auto owned_paid = std::make_unique<QLabel>();
        auto owned_label = std::make_unique<QLabel>();
        // Becomes null when the list is destroyed, which proves that the widget really went during
        // the call.
        QPointer<QTreeWidget> watch(owned_list.get());
        bool gone_while_held = false;
        // Acts once, when two requests are recorded: sort, then the one being held. The widgets
        // are destroyed before the answer is released, as the other order would let it arrive
        // while they still exist.
        ui.on_events = [&] {
            if (gone_while_held || service.requests().size() < 2) return;
            owned_list.reset();
            owned_label.reset();
            gone_while_held = true;
            service.release_held();
        };
        if (c.membership) {
            gui::show_membership(account, settings, *owned_label, ui);
        } else {
            gui::fill_plugin_catalogue(account, settings, {*owned_list, *owned_free, *owned_paid}, ui);
        }
        // The callback holds references to this round's locals, so it must be dropped before they
        // go out of scope.
        ui.on_events = nullptr;
        EXPECT_TRUE(gone_while_held);
        EXPECT_FALSE(watch);
        // Holds for the failing answers too: with the widgets gone, even an error stays silent.
        EXPECT_TRUE(ui.messages.empty());
        EXPECT_EQ(service.endpoints().size(), 2u);
        // The count labels outlive the list here, so this catches a fill that checks each widget
        // by itself and still writes the counts.
        EXPECT_EQ(owned_free->text(), QString()) << "a count label left over is not written either";
    }
}

}  // namespace
}  // namespace upm::testing
