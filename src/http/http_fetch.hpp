#pragma once
// One complete HTTP exchange on libcurl. Nothing is kept between calls; failures are the
// numbered messages "700 ..." to "713 ..." in status, with the reason beside them in
// failure_reason, an empty result and the other outputs left as they were. A body cut short of its end, or past 256 MiB, is such a failure (713).

#include <filesystem>
#include <memory>
#include <optional>

#include "text/text.hpp"
#include "text/user_interface.hpp"

namespace upm::http {

// The request verbs, numbered as the callers of the engine number them; a number outside the
// table (a cast from an int) is sent as GET.
enum class HttpMethod : int { Get = 0, Post = 1, Head = 2, Put = 3, Options = 4, Delete = 5, Trace = 6, Connect = 7 };

struct HttpRequest {
    Text url;
    HttpMethod method = HttpMethod::Get;
    Text body;                            // sent as its bytes
    std::optional<Text> request_cookies;  // omitted (nullopt) differs from supplied-but-empty
    Text extra_headers;                   // lines separated by CR LF, no final CR LF
    bool no_redirect = false;
    Text user_name;
    Text password;
    Text proxy;  // host:port; empty: direct
    Text proxy_user_name;
    Text proxy_password;
    // Per phase: at most this long connecting, or without a byte sent or received; the whole
    // call at most ten times it. 0 or less is 30 seconds.
    int timeout_seconds = 0;
    bool merge_cookies = true;
    // A PEM file of authorities trusted for https beside the system's; empty: the system's only.
    std::filesystem::path ca_file;
};

struct HttpResponse {
    Text response_cookies;
    Text response_headers;
    Text location;
    Text status;
    Bytes response_bytes;
    // Why the exchange failed, beside the numbered message in status: the address, that message
    // and what went wrong on the way (refused, which phase timed out, TLS and why, a body cut
    // short). Empty once an answer came.
    Reason failure_reason;
};

// The URL as a reason names it: scheme, host, port (the scheme's default when none is given) and
// path, never the query or user information, which hold the account and the sign. The URL's
// own text when it cannot be split.
std::string shown_address(std::string_view url);

// Performs the exchange, letting ui process window events while it waits, and returns the body
// text (empty after a failure). request.request_cookies receives the merged cookies when merging.
Text http_fetch(HttpRequest& request, HttpResponse& response, UserInterface& ui);

// The same exchange without waiting for it: several can be in flight at once on the calling
// thread, each on its own connection. It moves on while drive_fetches runs (http_fetch runs it
// too while it waits). request and response must outlive it; destroying it unfinished drops
// the exchange, with nothing written to response.
class PendingFetch {
public:
    PendingFetch(HttpRequest& request, HttpResponse& response);
    ~PendingFetch();
    PendingFetch(const PendingFetch&) = delete;
    PendingFetch& operator=(const PendingFetch&) = delete;

    // The transfer has ended (or could not start); finish() gives its result.
    bool done() const;
    // Once done: writes response (and the merged request cookies) exactly as http_fetch does and
    // returns its result; ui processes window events at the same points as in http_fetch.
    Text finish(UserInterface& ui);
    // After finish: the exchange failed before any response came (status holds a 7xx message).
    bool failed() const { return failed_; }

    struct Exchange;

private:
    HttpRequest& request_;
    HttpResponse& response_;
    std::unique_ptr<Exchange> exchange_;
    bool failed_ = false;
};

// Moves every pending exchange of the calling thread on, waiting at most wait_ms milliseconds
// for network activity when there is nothing to do at once. False when none is pending.
bool drive_fetches(int wait_ms);

// Sets libcurl and its TLS library up ahead of the first exchange, from a thread of the
// caller's choosing, when this libcurl allows that off the main thread; otherwise the first
// exchange does it. True when the client is ready.
bool prepare_http_client();

// Closes the multi handle this thread's exchanges share, when none is pending (it is made again
// by the next one). A thread that fetched calls it as its last step: on Windows a handle closed by
// the thread's own end is closed after the threads library has let go of the thread, and crashes.
void release_thread_client();

}  // namespace upm::http
