#include "system/tls_trust.hpp"

namespace upm::system {

// The Windows certificate store ("ROOT"), which the user and the domain's policy keep.
bool tls_uses_native_store() { return true; }

}  // namespace upm::system
