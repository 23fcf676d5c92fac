#pragma once
// The most memory this test process has held at once, for tests that bound what a large
// transfer costs.

namespace upm::testing {

// In KiB: the peak resident set (getrusage) on POSIX, the peak working set on Windows.
long peak_memory_kib();

}  // namespace upm::testing
