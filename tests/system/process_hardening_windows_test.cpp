#include "system/process_hardening.hpp"

#include <windows.h>

#include <gtest/gtest.h>

namespace upm::system {
namespace {

// The error mode belongs to the process: the test program's own is put back afterwards.
TEST(ProcessHardening, ACrashShowsNoDialogAndWritesNoReport) {
    const UINT before = ::GetErrorMode();
    constexpr UINT kQuiet = SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX;
    ::SetErrorMode(0);
    ASSERT_EQ(::GetErrorMode() & kQuiet, 0u);  // would prove nothing
    const bool taken = keep_memory_private();
    const UINT after = ::GetErrorMode();
    ::SetErrorMode(before);
    EXPECT_TRUE(taken);
    EXPECT_EQ(after & kQuiet, kQuiet);
}

}  // namespace
}  // namespace upm::system
