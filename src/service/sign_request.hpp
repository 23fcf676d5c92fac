#pragma once
// Signing of service calls: the service's /sort answer for the sign text, hashed and rearranged.

#include <optional>
#include <string_view>

#include "service/permute_digest.hpp"
#include "service/service_context.hpp"
#include "text/text.hpp"

namespace upm::service {

struct SigningSetup {
    Text key;
    Arrangement arrangement;
};

// The checked key and arrangement. Nothing when no service is set (the warning of
// missing_service_message) or when either is invalid (an error message naming the setting:
// "设置 插件服务/签名密钥 无效" or "设置 插件服务/签名排列 无效").
std::optional<SigningSetup> signing_setup(const ServiceSettings& settings, UserInterface& ui);

// MD5 of the bytes as 32 upper-case hexadecimal characters; empty when it cannot be computed.
Text md5_upper_hex(std::string_view bytes);

using Digest = Text (*)(std::string_view bytes);

// The /sort request of a sign text and how its answer becomes the sign.
struct SortRequest {
    Text url;
    Arrangement arrangement;
};

// The base URL + "/sort?text=" + sign text + "&signKey=" + key (values encoded). Nothing when no
// service is set or the signing settings are invalid (see signing_setup; ui shows why).
std::optional<SortRequest> sort_request(const ServiceSettings& settings, std::string_view sign_text, UserInterface& ui);

// The 48-character sign of a /sort answer; nothing ("签名失败！", error) when its digest cannot be
// computed.
std::optional<Text> sign_of_answer(const Text& answer, const Arrangement& arrangement, UserInterface& ui,
                                   Digest digest = md5_upper_hex);

// The sign of a call, or why there is none.
struct Signing {
    std::optional<Text> sign;
    // The /sort request failed, was refused (a status other than 2xx) or answered nothing: the
    // call must not go out (a sign made of that would only be refused, one limit later, and
    // would send the account once more). Its caller shows its own failure with this reason.
    Reason sort_failure;
};

// POSTs the base URL + "/sort?text=" + sign text + "&signKey=" + key (values encoded) and
// returns the 48-character sign of the answer's digest. No sign when no service is set or the
// signing settings are invalid (nothing is sent, see signing_setup), when the /sort request gave
// nothing to sign (sort_failure says why; nothing is shown), when the digest cannot be computed
// ("签名失败！", error), or when the caller is gone, before or meanwhile.
Signing sign_request(const ServiceContext& context, std::string_view sign_text, Digest digest = md5_upper_hex);

}  // namespace upm::service
