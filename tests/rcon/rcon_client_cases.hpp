#pragma once
// What the RCON client tests share: a counting window stand-in, short limits, settings that
// point at a port, and the lines a listener's record shows it received.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "rcon/rcon_client.hpp"
#include "stand_in_listener.hpp"
#include "text/encoding.hpp"

namespace upm::rcon::client_tests {

using std::chrono::milliseconds;
using Events = std::vector<std::string>;

inline const Text kCommand = "/tovreload plugin 3";

class CountingUi : public UserInterface {
public:
    using UserInterface::show_message;
    void show_message(const Text&, MessageIcon, const Reason&) override { ++messages; }
    void process_events() override { ++events; }
    int messages = 0;
    int events = 0;
};

// Short limits keep the failure cases quick; the quiet period still leaves the stand-in's
// 50 ms pause inside one answer.
inline RconOptions fast_options() {
    RconOptions options;
    options.connect_timeout = milliseconds(1000);
    options.greeting_timeout = milliseconds(700);
    options.answer_timeout = milliseconds(700);
    options.quiet_period = milliseconds(500);
    options.overall_timeout = milliseconds(2500);
    options.close_timeout = milliseconds(1000);
    return options;
}

inline RconSettings enabled(std::uint16_t port, std::string password = "s3cret") {
    RconSettings settings;
    settings.status = SettingsStatus::Enabled;
    settings.port = port;
    settings.password = std::move(password);
    settings.file = "/srv/game/Servers/Main/Rocket/Rocket.config.xml";
    return settings;
}

inline Text gbk(std::string_view utf8) { return text::utf8_to_gbk(utf8); }

inline bool contains(const std::vector<Text>& lines, const Text& wanted) {
    return std::find(lines.begin(), lines.end(), wanted) != lines.end();
}

inline Events received(const Events& events) {
    Events lines;
    for (const auto& e : events)
        if (e.starts_with("recv ")) lines.push_back(e.substr(5));
    return lines;
}

inline constexpr const char* kWineNamesNoOwner = testing::kWineNamesNoListenerOwner;

}  // namespace upm::rcon::client_tests
