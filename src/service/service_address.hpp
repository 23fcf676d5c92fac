#pragma once
// No service address, no call: the program has no built-in service (a loopback default would hand
// the account to whoever listens there), so without 插件服务/地址 nothing is sent and the user is
// told where to set it.

#include <optional>

#include "service/service_settings.hpp"
#include "text/text.hpp"
#include "text/user_interface.hpp"

namespace upm::service {

// The refusal of a settings file the user does not control (ServiceSettings::refusal), else
// "未设置插件服务地址：请在 <settings file> 的 [插件服务] 中设置 地址" when the settings name no
// service (the file they came from); nothing otherwise.
std::optional<Text> missing_service_message(const ServiceSettings& settings);

// One user action that makes several calls (the start-up's catalogue and membership) tells the
// user once: every message is passed on, the missing-service message (or the settings file's
// refusal) and the lost-key message (the stored APPKEY must be typed again) only the first time.
class OneServiceNotice : public UserInterface {
public:
    explicit OneServiceNotice(UserInterface& ui) : ui_(ui) {}
    using UserInterface::show_message;
    void show_message(const Text& text, MessageIcon icon, const Reason& reason) override;
    void process_events() override { ui_.process_events(); }
    void begin_committed_work() override { ui_.begin_committed_work(); }
    void end_committed_work() override { ui_.end_committed_work(); }

private:
    UserInterface& ui_;
    bool told_ = false;
    bool told_lost_key_ = false;
};

}  // namespace upm::service
