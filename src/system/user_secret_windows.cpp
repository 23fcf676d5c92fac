/*
 * Seals a secret with the Windows data protection API under the current user's account and stores
 * it as prefixed base64 text. Unprotecting reads that prefix to tell sealed values from plain
 * ones, then reverses the steps. Windows keeps the keys, so both key path arguments go unused.
 */
#include "system/user_secret.hpp"

#include <windows.h>
#include <dpapi.h>
#include <sodium.h>

#include <vector>

#include "system/base64.hpp"

namespace upm::system {
namespace {

constexpr std::string_view kPrefix = "dpapi1:";
// What the POSIX build stores: on Windows a value that no key here unprotects.
constexpr std::string_view kKeyFilePrefix = "enc1:";

}  // namespace

std::filesystem::path default_key_file() { return {}; }

// CRYPTPROTECT_UI_FORBIDDEN: never a dialog, the command line has no one to answer it.
std::optional<std::string> protect_for_user(std::string_view plain, const std::filesystem::path&) {
    // DATA_BLOB has no const form; CryptProtectData only reads its input, so the cast changes
    // nothing in plain.
    DATA_BLOB in{static_cast<DWORD>(plain.size()), reinterpret_cast<BYTE*>(const_cast<char*>(plain.data()))};
    DATA_BLOB out{};
    if (!::CryptProtectData(&in, L"APPKEY", nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
        return std::nullopt;
    std::string stored = std::string(kPrefix) + to_base64(out.pbData, out.cbData);
    ::LocalFree(out.pbData);
    return stored;
}

Unprotected unprotect_for_user(std::string_view stored, const std::filesystem::path&) {
    const Unprotected failed{Unprotected::State::failed, {}};
    // Tested before our own prefix: otherwise "enc1:..." would come back as not_protected, and its
    // ciphertext would pass for a plain value.
    if (stored.starts_with(kKeyFilePrefix)) return failed;
    if (!stored.starts_with(kPrefix)) return {Unprotected::State::not_protected, {}};
    auto blob = from_base64(stored.substr(kPrefix.size()));
    if (!blob || blob->empty()) return failed;
    DATA_BLOB in{static_cast<DWORD>(blob->size()), blob->data()};
    DATA_BLOB out{};
    if (!::CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)) return failed;
    // Copied first, since the system's buffer is wiped and freed next.
    std::string plain(reinterpret_cast<const char*>(out.pbData), out.cbData);
    ::SecureZeroMemory(out.pbData, out.cbData);
    ::LocalFree(out.pbData);
    if (plain.find('\0') != std::string::npos) return failed;  // never one of ours
    return {Unprotected::State::unprotected, std::move(plain)};
}

}  // namespace upm::system
