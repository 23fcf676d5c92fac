#pragma once
// Where the authorities that TLS trusts come from besides the program's own CA证书 file.

namespace upm::system {

// Whether libcurl must be told to take the system's certificate store (CURLSSLOPT_NATIVE_CA):
// on Windows, whose store OpenSSL does not read by itself; not on POSIX, where OpenSSL's default
// bundle is the system's.
bool tls_uses_native_store();

}  // namespace upm::system
