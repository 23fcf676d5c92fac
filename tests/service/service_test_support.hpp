#pragma once
// Shared set-up of the tests that talk to the stand-in service.

#include <gtest/gtest.h>

#include <string>

#include "recording_ui.hpp"
#include "service/account.hpp"
#include "service/service_settings.hpp"
#include "stand_in_service.hpp"
#include "text/encoding.hpp"

namespace upm::testing {

inline constexpr const char* kDefaultArrangement = "1 15 2 16 9 10 11 12 13 14 15 16 1 2 3 4 5 6 7 8 16 2 15 1";
inline constexpr const char* kAppId = "10001";
inline constexpr const char* kAppKey = "dehf2seljzx8hpsjsj";

inline Text gbk(const char* utf8) { return text::utf8_to_gbk(std::string_view(utf8)); }
inline std::string utf8(const Text& gbk_text) { return text::gbk_to_utf8(gbk_text); }

// "sign=" then 48 upper-case hexadecimal characters, at the end of the query.
inline bool ends_with_sign(const std::string& query) {
    // The 6 is the length of "&sign=", so after the query "a=1" a signed one is 3 + 6 + 48 = 57
    // characters long.
    const auto at = query.rfind("&sign=");
    if (at == std::string::npos || query.size() != at + 6 + 48) return false;
    return query.find_first_not_of("0123456789ABCDEF", at + 6) == std::string::npos;
}

// With no "&sign=", rfind gives npos and substr returns the whole query.
inline std::string without_sign(const std::string& query) { return query.substr(0, query.rfind("&sign=")); }

struct Message {
    std::string text;  // UTF-8
    MessageIcon icon;
    bool operator==(const Message&) const = default;
};

inline std::vector<Message> messages_of(const RecordingUserInterface& ui) {
    std::vector<Message> out;
    for (const auto& m : ui.messages) out.push_back({utf8(m.text), m.icon});
    return out;
}

// The reasons beside the messages, in order, with every "127.0.0.1:<port>" written
// "127.0.0.1:PORT", so that a test can compare them whole.
inline std::vector<std::string> reasons_of(const RecordingUserInterface& ui) {
    std::vector<std::string> out;
    for (const auto& m : ui.messages) {
        std::string reason = m.reason;
        const std::string host = "127.0.0.1:";
        for (std::size_t at = reason.find(host); at != std::string::npos; at = reason.find(host, at + 1)) {
            const std::size_t digits = at + host.size();
            std::size_t end = digits;
            while (end < reason.size() && reason[end] >= '0' && reason[end] <= '9') ++end;
            if (end > digits && reason.compare(digits, end - digits, "1") != 0) reason.replace(digits, end - digits, "PORT");
        }
        out.push_back(reason);
    }
    return out;
}

// The one message expected when shown is true, none otherwise.
inline std::vector<Message> message_if(bool shown, const char* text, MessageIcon icon = MessageIcon::None) {
    if (!shown) return {};
    return {{text, icon}};
}

class ServiceFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here keeps the test body from running, and base_url() below needs the
        // port that running() vouches for.
        ASSERT_TRUE(service.running());
        account = {kAppId, kAppKey};
        settings.base_url = service.base_url();
        settings.signing_key = "408197";
        settings.arrangement = kDefaultArrangement;
        settings.timeout_seconds = 10;
    }

    StandInService service;
    service::Account account;
    Text server_key = "srvkey01";
    Text server_name = gbk("一号服");
    service::ServiceSettings settings;
    RecordingUserInterface ui;
};

}  // namespace upm::testing

namespace upm {
// GoogleTest finds PrintTo through the type of its argument, so this overload sits in upm and not
// in upm::testing.
inline void PrintTo(MessageIcon icon, std::ostream* os) { *os << "icon " << static_cast<int>(icon); }
}  // namespace upm
namespace upm::testing {
inline void PrintTo(const Message& m, std::ostream* os) {
    *os << m.text << " (icon " << static_cast<int>(m.icon) << ")";
}
}  // namespace upm::testing
