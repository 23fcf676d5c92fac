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

// POSTs the base URL + "/sort?text=" + sign text + "&signKey=" + key (values encoded) and
// returns the 48-character sign of the answer's digest; a failed request signs the empty answer.
// Nothing when no service is set or the signing settings are invalid (nothing is sent, see
// signing_setup), when the digest cannot be computed ("签名失败！", error), or when the caller is
// gone, before or meanwhile.
std::optional<Text> sign_request(const ServiceContext& context, std::string_view sign_text,
                                 Digest digest = md5_upper_hex);

}  // namespace upm::service
