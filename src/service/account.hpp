#pragma once
// The account every call of the plugin service is made for.

#include "text/text.hpp"

namespace upm::service {

struct Account {
    Text app_id;
    Text app_key;  // always the plain key
    // The stored key is protected under a key this user does not hold (another user's or
    // machine's): app_key is empty, and nothing that would carry the key goes out until the key
    // is typed again.
    bool app_key_lost = false;
};

}  // namespace upm::service
