/*
 * Returns the process's ru_maxrss as it stands, which Linux gives in KiB.
 */
#include <sys/resource.h>

#include "process_memory.hpp"

namespace upm::testing {

long peak_memory_kib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

}  // namespace upm::testing
