#pragma once
// A service call's context for one command run: the session's account and settings, and a
// message box that records what the call shows.

#include "cli/cli_user_interface.hpp"
#include "cli/session.hpp"
#include "service/service_context.hpp"

namespace upm::cli {

inline service::ServiceContext service_context(const Session& session, UserInterface& ui) {
    return service::ServiceContext{session.state.account, session.settings, ui};
}

// Every failure of a fetch (no answer, a refusal, an answer that is not the expected JSON,
// invalid signing settings) ends in a message box and a success in none.
inline bool fetch_failed(const CliUserInterface& ui) { return ui.any(); }

}  // namespace upm::cli
