#include "system/process_hardening.hpp"

#include <sys/prctl.h>

namespace upm::system {

// Not dumpable: the kernel writes no core and refuses ptrace and /proc/PID/mem to the same user
// (only a process with the capability to trace anyone still may).
bool keep_memory_private() { return ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0; }

}  // namespace upm::system
