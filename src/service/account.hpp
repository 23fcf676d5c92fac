#pragma once
// The account every call of the plugin service is made for.

#include "text/text.hpp"

namespace upm::service {

struct Account {
    Text app_id;
    Text app_key;  // always the plain key
};

}  // namespace upm::service
