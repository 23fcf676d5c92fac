/*
 * A constant no, so CURLSSLOPT_NATIVE_CA is not needed on POSIX.
 */
#include "system/tls_trust.hpp"

namespace upm::system {

bool tls_uses_native_store() { return false; }

}  // namespace upm::system
