#include "http/fetch_status.hpp"

#include "text/messages.hpp"

namespace upm::http {

Text failure_message(FetchFailure failure) {
    std::string_view utf8;
    switch (failure) {
    case FetchFailure::ClientUnusable: utf8 = messages::http_client_unusable; break;
    case FetchFailure::BadUrl: utf8 = messages::http_bad_url; break;
    case FetchFailure::Session: utf8 = messages::http_session; break;
    case FetchFailure::Connection: utf8 = messages::http_connection; break;
    case FetchFailure::Request: utf8 = messages::http_request; break;
    case FetchFailure::Timeouts: utf8 = messages::http_timeouts; break;
    case FetchFailure::Credentials: utf8 = messages::http_credentials; break;
    case FetchFailure::Cookies: utf8 = messages::http_cookies; break;
    case FetchFailure::Redirects: utf8 = messages::http_redirects; break;
    case FetchFailure::Headers: utf8 = messages::http_headers; break;
    case FetchFailure::Send: utf8 = messages::http_send; break;
    case FetchFailure::NoResponse: utf8 = messages::http_no_response; break;
    case FetchFailure::Read: utf8 = messages::http_read; break;
    }
    return text::message(utf8);
}

// How a failed transfer maps onto the steps of an exchange:
//
//   libcurl result                                   | where it happened           | message
//   -------------------------------------------------|-----------------------------|--------
//   CURLE_URL_MALFORMAT                              | any                         | 701
//   CURLE_OPERATION_TIMEDOUT                         | the whole-call limit passed | 712
//   CURLE_COULDNT_RESOLVE_HOST / _PROXY              | before any answer           | 711
//   CURLE_COULDNT_CONNECT, CURLE_SSL_*,              | before any answer           | 711
//     CURLE_PEER_FAILED_VERIFICATION, CURLE_PROXY
//   CURLE_SEND_ERROR, CURLE_OPERATION_TIMEDOUT,      | request not wholly written  | 711
//     CURLE_ABORTED_BY_CALLBACK (silent too long),
//     CURLE_RECV_ERROR, CURLE_GOT_NOTHING, others
//   CURLE_OPERATION_TIMEDOUT, CURLE_RECV_ERROR,      | request written, no final   | 712
//     CURLE_GOT_NOTHING, CURLE_WEIRD_SERVER_REPLY,   |   header block yet (also    |
//     CURLE_TOO_MANY_REDIRECTS, CURLE_UNSUPPORTED_   |   while following redirects)|
//     PROTOCOL (HTTP/0.9, short status line),        |                             |
//     CURLE_ABORTED_BY_CALLBACK, others              |                             |
//   CURLE_PARTIAL_FILE, CURLE_RECV_ERROR,            | final header block complete | 713
//     CURLE_ABORTED_BY_CALLBACK, CURLE_WRITE_ERROR   |   (body being read, or past |
//     (body past its limit), others                  |   its limit)                |
//
// Name resolution and connecting happen while the request is sent, so an unknown or unreachable
// host is a send failure (711), never a connection failure (703). A connection that a proxy
// refuses fails the same way. A body that ends before its declared end is a read failure like
// any other: the call fails, and the bytes that did arrive are not handed on as the answer.
FetchFailure failure_for(CURLcode code, const TransferProgress& progress) {
    if (code == CURLE_URL_MALFORMAT) return FetchFailure::BadUrl;
    if (progress.whole_call_expired) return FetchFailure::NoResponse;
    if (progress.final_headers) return FetchFailure::Read;
    if (progress.status_line_seen || progress.request_sent) return FetchFailure::NoResponse;
    return FetchFailure::Send;
}

}  // namespace upm::http
