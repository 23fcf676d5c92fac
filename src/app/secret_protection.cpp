/*
 * Passes key protection through to the system layer and folds its three unprotect states into one
 * optional.
 */
#include "app/secret_protection.hpp"

#include "system/user_secret.hpp"

namespace upm::app {

std::filesystem::path default_key_file() { return system::default_key_file(); }

std::optional<Text> protect_secret(const Text& plain, const std::filesystem::path& key_file) {
    return system::protect_for_user(plain, key_file);
}

std::optional<Text> unprotect_secret(const Text& stored, const std::filesystem::path& key_file) {
    system::Unprotected result = system::unprotect_for_user(stored, key_file);
    switch (result.state) {
    case system::Unprotected::State::not_protected: return stored;
    case system::Unprotected::State::unprotected: return std::move(result.plain);
    case system::Unprotected::State::failed: break;
    }
    // load_settings turns this nullopt into an empty key with app_key_lost set, so a lost key
    // differs from an empty one.
    return std::nullopt;
}

}  // namespace upm::app
