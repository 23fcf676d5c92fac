#pragma once
// A signed service call that runs beside others: its /sort request and then the call itself, each
// an exchange in flight while the caller does other work. What the call would show is held back
// until the caller takes its answer, so messages come in the order the caller takes the answers,
// whichever call the service answered first.

#include <memory>
#include <optional>
#include <vector>

#include "http/http_fetch.hpp"
#include "service/permute_digest.hpp"
#include "service/service_context.hpp"
#include "service/service_request.hpp"
#include "text/text.hpp"

namespace upm::service {

class PendingSignedCall {
public:
    // Sends the /sort request for sign_text at once; call_url is the call's URL without its
    // "&sign=" pair, and carries the account. context must outlive the call. An account whose
    // stored key was lost sends nothing and says so.
    PendingSignedCall(const ServiceContext& context, Text sign_text, Text call_url);
    ~PendingSignedCall();
    PendingSignedCall(const PendingSignedCall&) = delete;
    PendingSignedCall& operator=(const PendingSignedCall&) = delete;

    // Sends the call once its sign has come; true once the call is over. A /sort request that
    // gave nothing to sign (no answer, a refusal, an empty body) ends the call there: its answer
    // is then only that reason. A sign made of it would only be refused, one limit later.
    bool advance();
    // Waits until the call is over (letting window events run), shows what it held back, and
    // gives the answer; nothing when nothing went out or the caller is gone.
    std::optional<ServiceAnswer> take_answer();

private:
    class HeldMessages : public UserInterface {
    public:
        using UserInterface::show_message;
        void show_message(const Text& text, MessageIcon icon, const Reason& reason) override {
            held.push_back({text, icon, reason});
        }
        void process_events() override {}  // the caller's waiting loop runs them
        struct Message {
            Text text;
            MessageIcon icon;
            Reason reason;
        };
        std::vector<Message> held;
    };
    enum class Step { signing, calling, over };

    void send(const Text& url);

    const ServiceContext& context_;
    HeldMessages messages_;
    const Text call_url_;
    Step step_ = Step::over;
    Arrangement arrangement_{};
    http::HttpRequest request_;
    http::HttpResponse response_;
    std::unique_ptr<http::PendingFetch> fetch_;
    std::optional<ServiceAnswer> answer_;
};

// Moves every pending signed call of the calling thread on, waiting at most wait_ms milliseconds
// for network activity. False when none is left in flight.
bool drive_pending_calls(int wait_ms);

}  // namespace upm::service
