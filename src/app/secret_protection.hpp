#pragma once
// APPKEY protection for the current user: "enc1:" + base64(nonce + secretbox ciphertext) under a
// 32-byte key kept in a per-user key file on POSIX, "dpapi1:" + base64 of CryptProtectData's
// result on Windows (system/user_secret.hpp). A value that is not ours stays usable as a plain key.

#include <filesystem>
#include <optional>

#include "text/text.hpp"

namespace upm::app {

// $XDG_CONFIG_HOME (when absolute), else $HOME/.config, then unturned-plugin-manager/appkey.key.
// Empty when neither is known.
std::filesystem::path default_key_file();

// Only a key the current user alone controls is ever used: a regular file of theirs, neither
// readable nor writable by group or others, in a folder of theirs. A key folder of someone
// else, or a key file that is not such a file, is refused and left as it is.

// The protected form of plain; creates the key file (0600, folder 0700) when there is none and
// makes a loose folder of the user's private first. nullopt when no key can be had: the secret
// is then never stored in the clear instead.
std::optional<Text> protect_secret(const Text& plain, const std::filesystem::path& key_file);

// The plain key: the decrypted text when stored is a protected value under this key file's
// key; stored itself when it is no protected value (no "enc1:" prefix: a plain key). nullopt for
// a protected value that does not unprotect here (another user's or machine's, a refused or
// missing key file, a damaged value): it is no key, and must never be used as one. Never
// creates or changes anything.
std::optional<Text> unprotect_secret(const Text& stored, const std::filesystem::path& key_file);

}  // namespace upm::app
