#include "system/process_hardening.hpp"

#include <windows.h>

namespace upm::system {

// No crash dialog and no error report that would write the program's memory to a dump file.
// Another process of the same user may still read the memory (Windows gives a user's processes
// to that user); only a process that runs elevated or under another user keeps it out.
bool keep_memory_private() {
    ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    return true;
}

}  // namespace upm::system
