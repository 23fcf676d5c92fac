/*
 * Pins how guarded turns a throw into a result: its second argument is the failure value itself or
 * a callable run to produce it, and an operation without a result needs neither.
 */
#include "script/exception_guard.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace upm::script {
namespace {

TEST(ExceptionGuard, GivesTheResultOrTheFailureValue) {
    EXPECT_EQ(guarded([] { return std::string("read"); }, std::string("failed")), "read");
    EXPECT_EQ(guarded([]() -> std::string { throw std::bad_alloc(); }, std::string("failed")), "failed");
    EXPECT_EQ(guarded([]() -> int { throw std::out_of_range("index"); }, -1), -1);
}

TEST(ExceptionGuard, ACallableFailureTidiesUpOnlyAfterAThrow) {
    int tidied = 0;
    const auto tidy = [&] {
        ++tidied;
        return false;
    };
    EXPECT_TRUE(guarded([] { return true; }, tidy));
    EXPECT_EQ(tidied, 0);
    // An int is no std::exception, so the guard must catch every type, not only that hierarchy.
    EXPECT_FALSE(guarded([]() -> bool { throw 42; }, tidy));
    EXPECT_EQ(tidied, 1);
}

TEST(ExceptionGuard, AnOperationWithoutResultStopsAtTheThrow) {
    std::string steps;
    guarded([&] {
        steps += "a";
        throw std::runtime_error("stop");
        steps += "b";
    });
    EXPECT_EQ(steps, "a");
}

}  // namespace
}  // namespace upm::script
