/*
 * Runs signed service calls as state machines moved on by polling. Constructing a call sends its
 * sort request, advance() turns that answer into a sign and sends the real call, and take_answer()
 * waits for the end and shows the held messages. Live calls stand in a thread-local list, so
 * waiting for one also moves the thread's others; a call must be destroyed on the thread that made
 * it.
 */
#include "service/pending_call.hpp"

#include <algorithm>

#include "service/plugin_views.hpp"
#include "service/query_encoding.hpp"
#include "service/service_request.hpp"
#include "service/sign_request.hpp"
#include "text/encoding.hpp"

namespace upm::service {
namespace {

// How long a waiting caller lets the network be silent before it runs window events again.
constexpr int kEventLatencyMs = 10;

std::vector<PendingSignedCall*>& pending_calls() {
    thread_local std::vector<PendingSignedCall*> calls;
    return calls;
}

}  // namespace

PendingSignedCall::PendingSignedCall(const ServiceContext& context, Text sign_text, Text call_url)
    : context_(context), call_url_(std::move(call_url)) {
    // Registered before the early returns. Those leave step_ at over, so advance() returns true
    // without touching the null fetch_.
    pending_calls().push_back(this);
    if (context_.gone()) return;
    if (const auto lost = lost_key_message(context_.account)) {
        messages_.show_message(*lost, MessageIcon::None);
        return;
    }
    const auto sort = sort_request(context_.settings, sign_text, messages_);
    if (!sort) return;
    arrangement_ = sort->arrangement;
    step_ = Step::signing;
    send(sort->url);
}

PendingSignedCall::~PendingSignedCall() { std::erase(pending_calls(), this); }

void PendingSignedCall::send(const Text& url) {
    request_ = service_request(context_.settings, url);
    response_ = {};
    fetch_ = std::make_unique<http::PendingFetch>(request_, response_);
}

bool PendingSignedCall::advance() {
    if (step_ == Step::over) return true;
    if (!fetch_->done()) return false;
    Text result = fetch_->finish(messages_);
    fetch_.reset();
    if (context_.gone()) {
        step_ = Step::over;
        return true;
    }
    ServiceAnswer answer = service_answer(request_, response_, std::move(result));
    if (step_ == Step::calling) {
        answer_ = std::move(answer);
        step_ = Step::over;
        return true;
    }
    if (Reason failure = sort_failure_of(answer); !failure.empty()) {
        answer_ = ServiceAnswer{};
        answer_->failure = std::move(failure);
        step_ = Step::over;
        return true;
    }
    const auto sign = sign_of_answer(answer.body, arrangement_, messages_);
    // Without a sign answer_ stays unset: take_answer() shows whatever messages_ holds and returns
    // nothing.
    if (!sign) {
        step_ = Step::over;
        return true;
    }
    step_ = Step::calling;
    send(call_url_ + "&sign=" + encode_query_value(*sign));
    return false;
}

std::optional<ServiceAnswer> PendingSignedCall::take_answer() {
    while (!advance()) {
        drive_pending_calls(kEventLatencyMs);
        // Asked again before window events run, so a call that ended during the wait is answered
        // without running them first.
        if (advance()) break;
        context_.ui.process_events();
    }
    if (context_.gone()) return std::nullopt;
    std::vector<HeldMessages::Message> held = std::move(messages_.held);
    messages_.held.clear();
    for (const auto& message : held) context_.ui.show_message(message.text, message.icon, message.reason);
    // The caller may have gone while the messages were shown.
    if (context_.gone()) return std::nullopt;
    return std::move(answer_);
}

bool drive_pending_calls(int wait_ms) {
    // A copy: no call starts or ends while the calls advance, but the list is the thread's.
    const std::vector<PendingSignedCall*> calls = pending_calls();
    // Calls whose sort answer is already in send their second request now, so it shares the wait
    // below.
    for (PendingSignedCall* call : calls) call->advance();
    const bool in_flight = http::drive_fetches(wait_ms);
    for (PendingSignedCall* call : calls) call->advance();
    // in_flight was taken before the second pass, which may have just sent a request, so the calls
    // themselves are asked too.
    return in_flight || std::ranges::any_of(calls, [](PendingSignedCall* call) { return !call->advance(); });
}

}  // namespace upm::service
