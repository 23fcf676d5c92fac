#include "system/process_hardening.hpp"

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace upm::system {
namespace {

// In a child, so the test program itself stays as it was.
TEST(ProcessHardening, TheProgramIsNoLongerDumpable) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::prctl(PR_GET_DUMPABLE) != 1) ::_exit(2);  // would prove nothing
        if (!keep_memory_private()) ::_exit(3);
        ::_exit(::prctl(PR_GET_DUMPABLE) == 0 ? 0 : 4);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace upm::system
