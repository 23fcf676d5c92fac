/*
 * Gets a call's sign in two halves: sort_request checks the settings and builds the /sort URL, and
 * sign_of_answer digests the service's answer and rearranges it. sign_request joins them with a
 * blocking POST. The arrangement travels with the URL, so the answer is rearranged by the one
 * checked before sending. Trouble with settings or digest is shown through the ui, while a failed
 * /sort comes back as a reason for the caller to show.
 */
#include "service/sign_request.hpp"

#include <openssl/evp.h>

#include "service/query_encoding.hpp"
#include "service/service_address.hpp"
#include "service/service_request.hpp"
#include "text/hex.hpp"
#include "text/messages.hpp"

namespace upm::service {

// Stops at the first problem, so the user sees one message at a time, a missing service before an
// invalid key or arrangement.
std::optional<SigningSetup> signing_setup(const ServiceSettings& settings, UserInterface& ui) {
    if (const auto message = missing_service_message(settings)) {
        ui.show_message(*message, MessageIcon::Warning);
        return std::nullopt;
    }
    if (!valid_signing_key(settings.signing_key)) {
        ui.show_message(text::message(messages::signing_key_invalid), MessageIcon::Error);
        return std::nullopt;
    }
    const auto arrangement = parse_arrangement(settings.arrangement);
    if (!arrangement) {
        ui.show_message(text::message(messages::arrangement_invalid), MessageIcon::Error);
        return std::nullopt;
    }
    return SigningSetup{settings.signing_key, *arrangement};
}

Text md5_upper_hex(std::string_view bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // EVP_Digest returns 1 on success. The empty text returned otherwise fails the length check in
    // sign_of_answer.
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr) != 1) return {};
    return text::hex_text(std::string_view(reinterpret_cast<const char*>(digest), length));
}

std::optional<SortRequest> sort_request(const ServiceSettings& settings, std::string_view sign_text,
                                        UserInterface& ui) {
    const auto setup = signing_setup(settings, ui);
    if (!setup) return std::nullopt;
    // Sign texts contain "=", so they are encoded to stay one query value.
    return SortRequest{settings.base_url + "/sort?text=" + encode_query_value(sign_text) +
                           "&signKey=" + encode_query_value(setup->key),
                       setup->arrangement};
}

std::optional<Text> sign_of_answer(const Text& answer, const Arrangement& arrangement, UserInterface& ui,
                                   Digest digest) {
    // A call with a sign made of nothing would only be refused by the service; say why instead.
    const Text answer_digest = digest(answer);
    if (answer_digest.size() != 32) {
        ui.show_message(text::message(messages::signing_failed), MessageIcon::Error);
        return std::nullopt;
    }
    return permute_digest(answer_digest, arrangement);
}

Signing sign_request(const ServiceContext& context, std::string_view sign_text, Digest digest) {
    if (context.gone()) return {};
    const auto sort = sort_request(context.settings, sign_text, context.ui);
    if (!sort) return {};
    const ServiceAnswer answer = post_service_request(context, sort->url);
    // The window may close during the POST. Checking before the failure and the digest keeps
    // either from being reported to a caller that is gone.
    if (context.gone()) return {};
    if (Reason failure = sort_failure_of(answer); !failure.empty()) return {std::nullopt, std::move(failure)};
    return {sign_of_answer(answer.body, sort->arrangement, context.ui, digest), {}};
}

}  // namespace upm::service
