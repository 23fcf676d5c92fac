/*
 * Makes and opens values with the current user's DPAPI keys. No entropy is passed when opening, so
 * a blob made with entropy comes back as nullopt.
 */
#include "data_protection.hpp"

#include <windows.h>
#include <dpapi.h>

namespace upm::testing {

std::vector<unsigned char> protect_data(std::string_view plain, std::string_view entropy) {
    DATA_BLOB in{static_cast<DWORD>(plain.size()), reinterpret_cast<BYTE*>(const_cast<char*>(plain.data()))};
    DATA_BLOB extra{static_cast<DWORD>(entropy.size()), reinterpret_cast<BYTE*>(const_cast<char*>(entropy.data()))};
    DATA_BLOB out{};
    // With the UI forbidden, a call that would need a prompt fails instead of hanging the test.
    if (!::CryptProtectData(&in, L"test", entropy.empty() ? nullptr : &extra, nullptr, nullptr,
                            CRYPTPROTECT_UI_FORBIDDEN, &out))
        return {};
    // The system allocated the output, so it is copied before LocalFree releases it.
    std::vector<unsigned char> blob(out.pbData, out.pbData + out.cbData);
    ::LocalFree(out.pbData);
    return blob;
}

std::optional<std::string> unprotect_data(const std::vector<unsigned char>& blob) {
    DATA_BLOB in{static_cast<DWORD>(blob.size()), const_cast<BYTE*>(blob.data())};
    DATA_BLOB out{};
    if (!::CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
        return std::nullopt;
    std::string plain(reinterpret_cast<const char*>(out.pbData), out.cbData);
    ::LocalFree(out.pbData);
    return plain;
}

}  // namespace upm::testing
