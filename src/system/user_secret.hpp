#pragma once
// A secret (the APPKEY) stored so that only the current user can read it back.
// POSIX: "enc1:" + base64(nonce + libsodium secretbox ciphertext) under a 32-byte key kept in a
// key file of the user's; only a key the user alone controls is ever used (a regular file of
// theirs, neither readable nor writable by group or others, in a folder of theirs).
// Windows: "dpapi1:" + base64 of what the system's per-user data protection (CryptProtectData)
// makes of it; the user's logon secret guards it, and no key file exists.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace upm::system {

// POSIX: $XDG_CONFIG_HOME (when absolute), else $HOME/.config, then
// unturned-plugin-manager/appkey.key; empty when neither is known. Windows: empty (no key file).
std::filesystem::path default_key_file();

// The stored form of plain; on POSIX it creates the key file (0600, folder 0700) when there is
// none and makes a loose folder of the user's private first. Nothing when it cannot be
// protected: the secret is then never stored in the clear instead.
std::optional<std::string> protect_for_user(std::string_view plain, const std::filesystem::path& key_file);

struct Unprotected {
    enum class State {
        not_protected,  // no stored form of this program's (a plain key)
        unprotected,    // plain holds the secret
        failed,         // a stored form that does not unprotect here (another user's or machine's,
                        // a refused or missing key file, a damaged value)
    };
    State state;
    std::string plain;
};

// Never creates or changes anything.
Unprotected unprotect_for_user(std::string_view stored, const std::filesystem::path& key_file);

}  // namespace upm::system
