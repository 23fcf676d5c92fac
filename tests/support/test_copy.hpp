#pragma once
// A copy of the running test in a child process, doing one piece of work until the test kills it:
// for tests of what a process killed midway leaves behind. On POSIX the copy is a fork that calls
// the work at once. On Windows it is this test program started again for the current test alone,
// told the parent's folder; the test body finds that folder with TestCopy::parent_folder(), sets
// up the same objects over it and calls TestCopy::run_as_copy, which does the work there.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

namespace upm::testing {

class TestCopy {
public:
    // In a copy started by a TestCopy: the folder its parent named. Nothing in the parent.
    static std::optional<std::filesystem::path> parent_folder();
    // In a copy: says the work begins, then calls it until the process is killed; ends the
    // process with code 3 when work returns false. In the parent: returns at once.
    static void run_as_copy(const std::function<bool()>& work);

    // Starts the copy, which works in folder (the work is called in the forked copy on POSIX; on
    // Windows the copy's own test body calls run_as_copy with its own). Throws
    // std::runtime_error when it cannot be started.
    TestCopy(const std::filesystem::path& folder, const std::function<bool()>& work);
    // Kills the copy if it still runs.
    ~TestCopy();
    TestCopy(const TestCopy&) = delete;
    TestCopy& operator=(const TestCopy&) = delete;

    // Waits up to the bound until the copy says its work has begun; whether it did.
    bool wait_until_working(std::chrono::milliseconds bound);
    // Kills it outright (SIGKILL, TerminateProcess) and waits up to the bound for its end:
    // whether the kill is what ended it (it had not ended by itself before).
    bool kill(std::chrono::milliseconds bound);

    struct State;

private:
    std::unique_ptr<State> state_;
};

}  // namespace upm::testing
