#pragma once
// The numbered failure messages of http_fetch, in code page 936, and how a libcurl failure maps
// onto them.

#include <curl/curl.h>

#include "text/text.hpp"

namespace upm::http {

enum class FetchFailure {
    ClientUnusable = 700,
    BadUrl = 701,
    Session = 702,
    Connection = 703,
    Request = 704,
    Timeouts = 705,
    Credentials = 707,
    Cookies = 708,
    Redirects = 709,
    Headers = 710,
    Send = 711,
    NoResponse = 712,
    Read = 713,
};

Text failure_message(FetchFailure failure);

// Where a transfer stood when libcurl gave up; decides which step's message it earns.
struct TransferProgress {
    bool request_sent = false;        // connected and the whole request written
    bool status_line_seen = false;    // some response (interim, redirect or final) began
    bool final_headers = false;       // a final response's header block is complete
    bool whole_call_expired = false;  // the limit on the whole call ended it
};

FetchFailure failure_for(CURLcode code, const TransferProgress& progress);

}  // namespace upm::http
