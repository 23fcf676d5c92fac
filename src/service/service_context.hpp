#pragma once
// What every call of the plugin service works with.

#include <functional>

#include "service/account.hpp"
#include "service/service_settings.hpp"
#include "text/user_interface.hpp"

namespace upm::service {

struct ServiceContext {
    const Account& account;
    const ServiceSettings& settings;  // the base URL and how to sign
    UserInterface& ui;
    // Asked after every HTTP step: once it answers true (the window that waits was closed),
    // nothing more is sent or shown and the answer is dropped.
    std::function<bool()> abandoned = {};

    bool gone() const { return abandoned && abandoned(); }
};

}  // namespace upm::service
