#include "test_copy.hpp"

#include <windows.h>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

namespace upm::testing {
namespace {

constexpr const wchar_t* kFolderVariable = L"UPM_TEST_COPY_FOLDER";
// The line a copy writes when its work begins, among whatever the test program prints.
constexpr const char* kWorking = "test copy working";
// The exit code TerminateProcess gives, so that a copy that ended by itself is told apart.
constexpr UINT kKilled = 0x4B1D;

std::wstring this_program() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) throw std::runtime_error("cannot name this program");
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

}  // namespace

struct TestCopy::State {
    HANDLE process = nullptr;
    bool ended = false;
    std::thread reading;
    std::mutex lock;
    std::condition_variable changed;
    bool working = false;
    bool output_ended = false;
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
    const std::string filter = std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
    const std::wstring program = this_program();
    std::wstring line = L"\"" + program + L"\" " + std::wstring(filter.begin(), filter.end());

    // Only the ends the copy uses are inherited, and only while it is made (tests start copies
    // one at a time).
    HANDLE ours = nullptr;
    HANDLE theirs = nullptr;
    if (!::CreatePipe(&ours, &theirs, nullptr, 0)) throw std::runtime_error("cannot make a pipe");
    HANDLE error = nullptr;
    ::DuplicateHandle(::GetCurrentProcess(), ::GetStdHandle(STD_ERROR_HANDLE), ::GetCurrentProcess(), &error, 0, TRUE,
                      DUPLICATE_SAME_ACCESS);
    ::SetHandleInformation(theirs, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nullptr;
    startup.hStdOutput = theirs;
    startup.hStdError = error;
    PROCESS_INFORMATION started{};
    ::SetEnvironmentVariableW(kFolderVariable, folder.c_str());
    const BOOL created = ::CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                                          nullptr, nullptr, &startup, &started);
    const DWORD why = ::GetLastError();
    ::SetEnvironmentVariableW(kFolderVariable, nullptr);
    ::CloseHandle(theirs);
    if (error) ::CloseHandle(error);
    if (!created) {
        ::CloseHandle(ours);
        throw std::runtime_error("cannot start a copy of the test (error " + std::to_string(why) + ")");
    }
    ::CloseHandle(started.hThread);
    state_->process = started.hProcess;
    // Read to the end, so the copy never waits on a full pipe.
    state_->reading = std::thread([state = state_.get(), ours] {
        std::string pending;
        char buffer[4096];
        DWORD got = 0;
        while (::ReadFile(ours, buffer, sizeof buffer, &got, nullptr) && got > 0) {
            pending.append(buffer, got);
            if (pending.find(kWorking) != std::string::npos) {
                const std::lock_guard<std::mutex> hold(state->lock);
                state->working = true;
                state->changed.notify_all();
                pending.clear();
            } else if (pending.size() > 4096) {
                pending.erase(0, pending.size() - 64);
            }
        }
        ::CloseHandle(ours);
        const std::lock_guard<std::mutex> hold(state->lock);
        state->output_ended = true;
        state->changed.notify_all();
    });
}

TestCopy::~TestCopy() {
    if (!state_->ended) {
        ::TerminateProcess(state_->process, kKilled);
        ::WaitForSingleObject(state_->process, 30000);
    }
    if (state_->reading.joinable()) state_->reading.join();
    ::CloseHandle(state_->process);
}

bool TestCopy::wait_until_working(std::chrono::milliseconds bound) {
    std::unique_lock<std::mutex> hold(state_->lock);
    state_->changed.wait_for(hold, bound, [&] { return state_->working || state_->output_ended; });
    return state_->working;
}

bool TestCopy::kill(std::chrono::milliseconds bound) {
    const bool terminated = ::TerminateProcess(state_->process, kKilled) != 0;
    if (::WaitForSingleObject(state_->process, static_cast<DWORD>(bound.count())) != WAIT_OBJECT_0) return false;
    state_->ended = true;
    DWORD code = 0;
    return terminated && ::GetExitCodeProcess(state_->process, &code) && code == kKilled;
}

}  // namespace upm::testing
