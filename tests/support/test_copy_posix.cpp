#include "test_copy.hpp"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

namespace upm::testing {

struct TestCopy::State {
    pid_t child = -1;
    int ready = -1;  // our end of the pipe the copy writes one byte to when its work begins
    bool ended = false;
};

// A forked copy never looks for its parent's folder: it has it already.
std::optional<std::filesystem::path> TestCopy::parent_folder() { return std::nullopt; }

void TestCopy::run_as_copy(const std::function<bool()>&) {}

TestCopy::TestCopy(const std::filesystem::path&, const std::function<bool()>& work) : state_(std::make_unique<State>()) {
    int ready[2];
    if (::pipe(ready) != 0) throw std::runtime_error("cannot make a pipe");
    state_->child = ::fork();
    if (state_->child < 0) throw std::runtime_error("cannot fork");
    if (state_->child == 0) {
        ::close(ready[0]);
        const char go = 'g';
        if (::write(ready[1], &go, 1) != 1) ::_exit(2);
        for (;;)
            if (!work()) ::_exit(3);
    }
    ::close(ready[1]);
    state_->ready = ready[0];
}

TestCopy::~TestCopy() {
    if (state_->child > 0 && !state_->ended) {
        ::kill(state_->child, SIGKILL);
        ::waitpid(state_->child, nullptr, 0);
    }
    if (state_->ready >= 0) ::close(state_->ready);
}

bool TestCopy::wait_until_working(std::chrono::milliseconds bound) {
    pollfd ready{state_->ready, POLLIN, 0};
    char go = 0;
    return ::poll(&ready, 1, static_cast<int>(bound.count())) == 1 && ::read(state_->ready, &go, 1) == 1;
}

// waitpid has no bound; the copy is SIGKILLed, which no process survives.
bool TestCopy::kill(std::chrono::milliseconds) {
    if (::kill(state_->child, SIGKILL) != 0) return false;
    int status = 0;
    if (::waitpid(state_->child, &status, 0) != state_->child) return false;
    state_->ended = true;
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

}  // namespace upm::testing
