#pragma once
// A service call made for a window (D7): once the window is gone its messages are no longer
// shown, and the call learns after every HTTP step that its answer is no longer wanted.

#include <functional>

#include "service/account.hpp"
#include "service/service_context.hpp"
#include "service/service_settings.hpp"
#include "text/user_interface.hpp"

namespace upm::gui {

class WindowBoundCall {
public:
    // is_gone answers true once the window (or a widget the answer goes into) was closed.
    WindowBoundCall(UserInterface& ui, const service::Account& account, const service::ServiceSettings& settings,
                    std::function<bool()> is_gone)
        : ui_(ui, std::move(is_gone)), context_{account, settings, ui_, [this] { return gone(); }} {}
    WindowBoundCall(const WindowBoundCall&) = delete;
    WindowBoundCall& operator=(const WindowBoundCall&) = delete;

    const service::ServiceContext& context() const { return context_; }
    bool gone() const { return ui_.gone(); }

private:
    // Passes messages and event processing on while the window is there.
    class BoundUi : public UserInterface {
    public:
        BoundUi(UserInterface& ui, std::function<bool()> is_gone) : ui_(ui), is_gone_(std::move(is_gone)) {}
        using UserInterface::show_message;
        void show_message(const Text& text, MessageIcon icon, const Reason& reason) override {
            if (!gone()) ui_.show_message(text, icon, reason);
        }
        void process_events() override { ui_.process_events(); }
        void begin_committed_work() override { ui_.begin_committed_work(); }
        void end_committed_work() override { ui_.end_committed_work(); }
        bool gone() const { return is_gone_(); }

    private:
        UserInterface& ui_;
        std::function<bool()> is_gone_;
    };

    BoundUi ui_;
    service::ServiceContext context_;
};

}  // namespace upm::gui
