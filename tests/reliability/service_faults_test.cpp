// The catalogue panel and the membership label against a service that misbehaves on the wire:
// a reset in the middle of the body, a 100 MB answer, bytes that are not UTF-8, an answer that
// never comes, JSON of the wrong types, nobody listening, a whole answer whose body ends early,
// an endless answer, a trickle. Each ends in the message the panel promises (or the right rows),
// and nothing crashes.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTreeWidget>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "child_process.hpp"
#include "gui/catalogue_panel.hpp"
#include "platform.hpp"
#include "qt_test_environment.hpp"
#include "recording_ui.hpp"
#include "text/encoding.hpp"

namespace upm::service {
namespace {

using testing::RecordedMessage;
using testing::RecordingUserInterface;

Text gbk(const char* utf8) { return text::utf8_to_gbk(std::string_view(utf8)); }

}  // namespace
}  // namespace upm::service


namespace upm::service {
namespace {

// tests/reliability/fault_service.py in a process of its own (a Linux-side peer under Wine),
// ended with the test suite.
class FaultService {
public:
    FaultService() {
        try {
            testing::ChildOptions options;
            options.output = testing::ChildOutput::Pipe;
            child_ = std::make_unique<testing::ChildProcess>(testing::peer_program("python3"),
                                                             std::vector<std::string>{testing::peer_path(UPM_FAULT_SERVICE)}, options);
            const auto line = child_->read_line();
            port_ = line && !line->empty() ? std::stoi(*line) : 0;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "the fault service did not start: %s\n", e.what());
        }
    }
    ~FaultService() {
        if (child_) child_->kill();
    }
    FaultService(const FaultService&) = delete;
    FaultService& operator=(const FaultService&) = delete;

    int port() const { return port_; }

private:
    std::unique_ptr<testing::ChildProcess> child_;
    int port_ = 0;
};

class ServiceFaults : public ::testing::Test {
protected:
    static void SetUpTestSuite() { service_ = new FaultService; }
    static void TearDownTestSuite() {
        delete service_;
        service_ = nullptr;
    }

    void SetUp() override {
        ASSERT_GT(service_->port(), 0) << "the fault service did not start";
        gui::set_up_catalogue_list(list_);
        account_ = {"10001", "account-key"};
        settings_.signing_key = "408197";
        settings_.arrangement = "1 15 2 16 9 10 11 12 13 14 15 16 1 2 3 4 5 6 7 8 16 2 15 1";
        settings_.timeout_seconds = 2;
    }

    void use(const std::string& fault, int port = 0) {
        settings_.base_url = "http://127.0.0.1:" + std::to_string(port ? port : service_->port()) + "/" + fault;
    }

    void fill_catalogue_over_a_stale_row() {
        new QTreeWidgetItem(&list_, {QStringLiteral("old"), QStringLiteral("old"), QStringLiteral("VIP")});
        free_.setText(QStringLiteral("9"));
        paid_.setText(QStringLiteral("9"));
        gui::fill_plugin_catalogue(account_, settings_, gui::CataloguePanel{list_, free_, paid_}, ui_);
    }

    // The call's message says it for the user; the transport's failure is its reason, which
    // names the address and holds each of the fragments.
    void expect_catalogue_failed(std::initializer_list<std::string> reason_fragments) {
        ASSERT_EQ(ui_.messages.size(), 1u);
        EXPECT_EQ(ui_.messages[0].text, gbk("获取插件列表失败！"));
        EXPECT_EQ(ui_.messages[0].icon, MessageIcon::None);
        const std::string& reason = ui_.messages[0].reason;
        EXPECT_NE(reason.find("http://127.0.0.1:"), std::string::npos) << reason;
        for (const auto& fragment : reason_fragments) EXPECT_NE(reason.find(fragment), std::string::npos) << reason;
        EXPECT_EQ(reason.find("account-key"), std::string::npos) << "the reason never holds the APPKEY";
        EXPECT_EQ(list_.topLevelItemCount(), 0);
        EXPECT_EQ(free_.text(), QStringLiteral("0"));
        EXPECT_EQ(paid_.text(), QStringLiteral("0"));
    }

    static FaultService* service_;
    Account account_;
    ServiceSettings settings_;
    RecordingUserInterface ui_;
    QTreeWidget list_;
    QLabel free_;
    QLabel paid_;
    QLabel membership_;
};

FaultService* ServiceFaults::service_ = nullptr;

TEST_F(ServiceFaults, ResetInTheMiddleOfTheBody) {
    use("reset");
    fill_catalogue_over_a_stale_row();
    if constexpr (testing::kWindows) {
        // Only the system's own words for the reset differ; under Wine a reset from the Linux-side
        // peer even arrives as an orderly close ("transfer closed with ... bytes remaining").
        expect_catalogue_failed({"/reset/getEPlugin", "713 ", "响应内容不完整"});
    } else {
        expect_catalogue_failed({"/reset/getEPlugin", "713 ", "响应内容不完整", "Connection reset by peer"});
    }
}

TEST_F(ServiceFaults, AnswerThatNeverComesEndsAtTheTimeout) {
    use("stall");
    fill_catalogue_over_a_stale_row();
    expect_catalogue_failed({"/stall/getEPlugin", "712 ", "请求已发送，等待响应超时", "2 秒内没有收到或发出任何数据"});
    ui_.messages.clear();
    gui::show_membership(account_, settings_, membership_, ui_);
    ASSERT_EQ(ui_.messages.size(), 1u);
    EXPECT_EQ(ui_.messages[0].text, gbk("获取会员信息失败！"));
    EXPECT_NE(ui_.messages[0].reason.find("/stall/getVipInfo：712 "), std::string::npos) << ui_.messages[0].reason;
    EXPECT_EQ(membership_.text(), QStringLiteral("已到期/未开通"));
}

TEST_F(ServiceFaults, NobodyListening) {
    use("apply", 1);
    fill_catalogue_over_a_stale_row();
    expect_catalogue_failed({"签名请求（/sort）失败，调用没有发送", "http://127.0.0.1:1/apply/sort", "711 ", "连接被拒绝"});
}

TEST_F(ServiceFaults, HundredMegabyteAnswerIsReadWhole) {
    use("huge");
    fill_catalogue_over_a_stale_row();
    EXPECT_TRUE(ui_.messages.empty());
    ASSERT_EQ(list_.topLevelItemCount(), 1);
    EXPECT_EQ(list_.topLevelItem(0)->text(0), QStringLiteral("7"));
    EXPECT_EQ(list_.topLevelItem(0)->text(1), QStringLiteral("Huge"));
    EXPECT_EQ(free_.text(), QStringLiteral("1"));
    EXPECT_EQ(paid_.text(), QStringLiteral("0"));
}

TEST_F(ServiceFaults, WholeAnswerCutShortOfItsEndIsNoSuccess) {
    // Each answer holds a whole, valid catalogue, yet its body ends before the end it announced.
    for (const char* fault : {"short", "unended"}) {
        SCOPED_TRACE(fault);
        ui_.messages.clear();
        use(fault);
        fill_catalogue_over_a_stale_row();
        expect_catalogue_failed({"/getEPlugin", "713 ", "响应内容不完整", "transfer closed with"});
    }
}

TEST_F(ServiceFaults, EndlessAnswerStopsAtTheBodyLimit) {
    // Room for 256 MiB to arrive before the whole call's limit (ten times this) ends it first:
    // through Wine on a busy machine the loopback carries less than 13 MB a second.
    settings_.timeout_seconds = 10;
    use("endless");
    fill_catalogue_over_a_stale_row();
    expect_catalogue_failed({"/endless/getEPlugin", "713 ", "响应内容超过 256 MiB"});
}

TEST_F(ServiceFaults, TrickleEndsAtTenTimesTheTimeout) {
    // Ten bytes a second: never silent for the one-second limit, 25 seconds when read whole.
    settings_.timeout_seconds = 1;
    use("trickle");
    const auto started = std::chrono::steady_clock::now();
    fill_catalogue_over_a_stale_row();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
    expect_catalogue_failed({"/trickle/getEPlugin", "整个请求超过了时限", "10 秒"});
}

TEST_F(ServiceFaults, BytesThatAreNotUtf8AreShownReplacedNotDropped) {
    use("badutf8");
    fill_catalogue_over_a_stale_row();
    EXPECT_TRUE(ui_.messages.empty());
    ASSERT_EQ(list_.topLevelItemCount(), 2);
    const QString first = list_.topLevelItem(0)->text(1);
    EXPECT_TRUE(first.startsWith(QLatin1Char('A')) && first.endsWith(QLatin1Char('B')) && first.size() > 2)
        << first.toStdString();
    EXPECT_TRUE(list_.topLevelItem(1)->text(0).startsWith(QLatin1Char('2')));
    EXPECT_EQ(list_.topLevelItem(1)->text(2), QStringLiteral("免费"));  // "\xfe5" has no leading digit

    gui::show_membership(account_, settings_, membership_, ui_);
    EXPECT_EQ(ui_.messages, std::vector<RecordedMessage>{});
    EXPECT_TRUE(membership_.text().startsWith(QStringLiteral("2025-01-31 08:"))) << membership_.text().toStdString();
}

TEST_F(ServiceFaults, JsonOfTheWrongTypes) {
    use("wrongtypes");
    fill_catalogue_over_a_stale_row();
    expect_catalogue_failed({"/wrongtypes/getEPlugin", "服务返回 code {\"v\":\"200\"}"});
    ui_.messages.clear();
    membership_.setText(QStringLiteral("2030-01-01 00:00:00"));
    gui::show_membership(account_, settings_, membership_, ui_);
    EXPECT_EQ(ui_.messages, std::vector<RecordedMessage>{});
    EXPECT_EQ(membership_.text(), QStringLiteral("已到期/未开通"));
}

}  // namespace
}  // namespace upm::service
