// clang-format off
#include <windows.h>
#include <psapi.h>
// clang-format on

#include "process_memory.hpp"

namespace upm::testing {

// Windows counts in bytes, so a peak of 52428800 gives 51200. A result of 0 means that the query
// failed.
long peak_memory_kib() {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    if (!::GetProcessMemoryInfo(::GetCurrentProcess(), &counters, sizeof counters)) return 0;
    return static_cast<long>(counters.PeakWorkingSetSize / 1024);
}

}  // namespace upm::testing
