#pragma once
// Releasing what a thread keeps for itself when the thread ends.
//
// A thread_local object with a destructor is not safe on every toolchain: mingw-w64 (emulated TLS
// over winpthreads) frees a thread_local's storage when the thread function returns, and runs its
// destructor later, from the module's thread-detach callback, on the freed memory. So what a
// thread caches (ICU converters, libcurl's multi handle) is held through a plain thread_local
// pointer, and released through this.

namespace upm::system {

// Calls release(value) on the calling thread when it ends, the last registered first. On the
// main thread that is at normal program exit where the system runs such calls, else never.
void release_at_thread_exit(void (*release)(void*), void* value);

}  // namespace upm::system
