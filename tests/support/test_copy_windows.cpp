#include "test_copy.hpp"

#include <windows.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "child_process.hpp"

namespace upm::testing {
namespace {

constexpr const wchar_t* kFolderVariable = L"UPM_TEST_COPY_FOLDER";
// The line a copy writes when its work begins, among whatever the test program prints.
constexpr const char* kWorking = "test copy working";
// ChildProcess::kill ends a Windows program with this code; a copy that ends by itself uses
// others (2 and 3 below), and one whose work began never returns to GoogleTest.
constexpr int kKilled = 1;

}  // namespace

struct TestCopy::State {
    std::unique_ptr<ChildProcess> child;
};

std::optional<std::filesystem::path> TestCopy::parent_folder() {
    wchar_t value[32768];
    const DWORD length = ::GetEnvironmentVariableW(kFolderVariable, value, 32768);
    if (length == 0 || length >= 32768) return std::nullopt;
    return std::filesystem::path(std::wstring(value, length));
}

void TestCopy::run_as_copy(const std::function<bool()>& work) {
    if (!parent_folder()) return;
    const std::string line = std::string(kWorking) + "\n";
    DWORD written = 0;
    if (!::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), line.data(), static_cast<DWORD>(line.size()), &written, nullptr))
        ::ExitProcess(2);
    for (;;)
        if (!work()) ::ExitProcess(3);
}

TestCopy::TestCopy(const std::filesystem::path& folder, const std::function<bool()>&)
    : state_(std::make_unique<State>()) {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    if (!test) throw std::runtime_error("a test copy is started from inside a test");
    // The copy inherits the folder through its environment (tests start copies one at a time).
    ::SetEnvironmentVariableW(kFolderVariable, folder.c_str());
    try {
        state_->child = std::make_unique<ChildProcess>(
            this_program(), std::vector<std::string>{std::string("--gtest_filter=") + test->test_suite_name() + "." +
                                                     test->name()},
            ChildOptions{.input_pipe = false, .output = ChildOutput::Pipe});
    } catch (...) {
        ::SetEnvironmentVariableW(kFolderVariable, nullptr);
        throw;
    }
    ::SetEnvironmentVariableW(kFolderVariable, nullptr);
}

TestCopy::~TestCopy() = default;

bool TestCopy::wait_until_working(std::chrono::milliseconds bound) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        const auto line = state_->child->read_line(left);
        if (!line) return false;
        if (*line == kWorking) return true;
    }
}

bool TestCopy::kill(std::chrono::milliseconds bound) {
    const bool killed = state_->child->kill();
    return state_->child->wait_for(bound) && killed && state_->child->exit_code() == kKilled;
}

}  // namespace upm::testing
