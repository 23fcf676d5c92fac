/*
 * Shows the outcome of a finished settings write through the UserInterface it is given; nothing
 * here saves or retries.
 */
#include "app/save_reports.hpp"

#include "text/messages.hpp"

namespace upm::app {

void report_account_save(const SaveResult& result, UserInterface& ui) {
    if (result == SaveResult::Saved)
        ui.show_message(text::message(messages::account_saved), MessageIcon::None);
    else
        ui.show_message(text::message(messages::save_failed), MessageIcon::Error, result.reason);
}

void report_game_directory_save(const SaveResult& result, UserInterface& ui) {
    // The reason can be empty, as when no settings path is set.
    if (result == SaveResult::Failed)
        ui.show_message(text::message(messages::save_failed), MessageIcon::Error, result.reason);
}

}  // namespace upm::app
