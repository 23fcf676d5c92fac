// Arbitrary bytes as a server's Rocket.config.xml: the parse never crashes or grows beyond the
// file, and what it reports is consistent (a password and a usable port only when enabled).

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "rcon/rcon_settings.hpp"

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace upm::rcon;
    const RconSettings settings = rcon_settings_of(upm::ByteView(data, size));
    if (settings.enabled()) {
        require(settings.port >= 1);
        // Entities are never expanded from a document type, so the value is no longer than the file.
        require(settings.password.size() <= size || settings.password == kDefaultRconPassword);
    } else {
        require(settings.password.empty());
    }
    return 0;
}
