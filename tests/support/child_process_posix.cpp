/*
 * Runs a child with posix_spawn and talks to it through pipes on its standard input and output.
 * The constructor starts it and keeps one end of each pipe; write_input and read_line use those
 * ends. Only reap calls waitpid: wait_for and stop go through it, and exit_code just reads what it
 * recorded, so an exit code appears only after one of them has seen the end. The destructor stops
 * the child.
 */
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <thread>

#include "child_process.hpp"

extern char** environ;

namespace upm::testing {

// A descriptor of -1 is closed or was never opened, and a pid of -1 means no child was started.
// The status has meaning only once ended is true.
struct ChildProcess::State {
    pid_t pid = -1;
    int input = -1;       // our end of its standard input
    int output = -1;      // our end of its standard output (ChildOutput::Pipe)
    std::string pending;  // read from output, not yet taken as a line
    bool ended = false;
    int status = 0;
};

namespace {

// Resetting to -1 makes a second call harmless; otherwise it could close an unrelated file that
// had since been given the same number.
void close_fd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// A pipe whose ends this process keeps are not inherited by children started meanwhile.
void make_pipe(int ends[2]) {
    if (::pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("cannot make a pipe");
}

// Collects the child's status if it has ended; with blocking false, does not wait.
bool reap(ChildProcess::State& state, bool blocking) {
    // A collected pid may be reused by the system, so it must not be waited for again.
    if (state.ended) return true;
    if (state.pid <= 0) return false;
    int status = 0;
    pid_t got = 0;
    do {
        got = ::waitpid(state.pid, &status, blocking ? 0 : WNOHANG);
    } while (got < 0 && errno == EINTR);
    // With WNOHANG, waitpid gives 0 while the child still runs.
    if (got != state.pid) return false;
    state.ended = true;
    state.status = status;
    return true;
}

}  // namespace

ChildProcess::ChildProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                           const ChildOptions& options)
    : state_(std::make_unique<State>()) {
    int in_pipe[2] = {-1, -1};
    int out_pipe[2] = {-1, -1};
    if (options.input_pipe) make_pipe(in_pipe);
    if (options.output == ChildOutput::Pipe) make_pipe(out_pipe);

    // The copies that dup2 makes on 0 and 1 lose the close-on-exec flag, so the child keeps those
    // while the original pipe ends close when the program starts.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (options.input_pipe)
        posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
    else
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    switch (options.output) {
    case ChildOutput::Inherit: break;
    case ChildOutput::Null: posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0); break;
    case ChildOutput::File:
        posix_spawn_file_actions_addopen(&actions, 1, options.output_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        break;
    case ChildOutput::Pipe: posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1); break;
    }

    std::vector<std::string> args{program.string()};
    args.insert(args.end(), arguments.begin(), arguments.end());
    // These pointers lead into the strings of args, which must not change or go away before
    // posix_spawn returns.
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const int failed = ::posix_spawn(&state_->pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The child's ends must be closed here: while this process held the output's write end,
    // read_line would never see the end of the output.
    close_fd(in_pipe[0]);
    close_fd(out_pipe[1]);
    state_->input = in_pipe[1];
    state_->output = out_pipe[0];
    // The destructor does not run when a constructor throws, so our ends are closed by hand.
    if (failed != 0) {
        state_->pid = -1;
        close_fd(state_->input);
        close_fd(state_->output);
        throw std::runtime_error("cannot start " + program.string());
    }
    // A child that ends before reading its input must not end this process by SIGPIPE.
    ::signal(SIGPIPE, SIG_IGN);
}

ChildProcess::~ChildProcess() {
    stop();
    close_fd(state_->output);
}

bool ChildProcess::write_input(std::string_view bytes) {
    // A pipe may take only part of the bytes, so the rest is offered again until all are written
    // or a write fails.
    while (!bytes.empty()) {
        if (state_->input < 0) return false;
        const ssize_t wrote = ::write(state_->input, bytes.data(), bytes.size());
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(wrote));
    }
    return true;
}

void ChildProcess::close_input() { close_fd(state_->input); }

std::optional<std::string> ChildProcess::read_line(std::chrono::milliseconds bound) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    for (;;) {
        // Buffered lines go first, without polling: if one read brings "a\nb\n", this call returns
        // "a" and the next returns "b", even when the output has closed meanwhile.
        const auto end = state_->pending.find('\n');
        if (end != std::string::npos) {
            std::string line = state_->pending.substr(0, end);
            state_->pending.erase(0, end + 1);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            return line;
        }
        if (state_->output < 0) return std::nullopt;
        // Recomputed each round so that partial data or an interrupting signal does not extend the
        // bound. Less than a millisecond left rounds down to 0 and counts as time up.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return std::nullopt;
        pollfd ready{state_->output, POLLIN, 0};
        const int polled = ::poll(&ready, 1, static_cast<int>(left.count()));
        if (polled < 0 && errno == EINTR) continue;
        if (polled <= 0) return std::nullopt;
        char buffer[4096];
        const ssize_t got = ::read(state_->output, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            close_fd(state_->output);
            return std::nullopt;
        }
        state_->pending.append(buffer, static_cast<std::size_t>(got));
    }
}

bool ChildProcess::wait_for(std::chrono::milliseconds bound) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    // Checked before the deadline, so a bound of zero still notices a child that has already
    // ended.
    while (!reap(*state_, false)) {
        if (state_->pid <= 0 || std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));  // polling waitpid up to the bound
    }
    return true;
}

std::optional<int> ChildProcess::exit_code() const {
    if (!state_->ended || !WIFEXITED(state_->status)) return std::nullopt;
    return WEXITSTATUS(state_->status);
}

bool ChildProcess::kill() {
    // Once the child has been collected its pid may belong to another process, so no signal is
    // sent.
    if (state_->pid <= 0 || state_->ended) return state_->ended;
    return ::kill(state_->pid, SIGKILL) == 0;
}

// Escalates from end of input to SIGTERM to SIGKILL. The bound applies to each of the first two
// waits, so the default of 10 seconds can mean about 20 before SIGKILL; the last wait has no
// bound.
bool ChildProcess::stop(std::chrono::milliseconds bound) {
    if (state_->pid <= 0) return true;
    close_input();
    if (wait_for(bound)) return true;
    ::kill(state_->pid, SIGTERM);
    if (wait_for(bound)) return true;
    kill();
    return reap(*state_, true);
}

std::filesystem::path peer_program(std::string_view name) {
    // A name with a slash is taken as a path and returned without a check that it exists.
    if (name.find('/') != std::string_view::npos) return std::filesystem::path(name);
    const char* path = std::getenv("PATH");
    std::string_view folders = path ? path : "/usr/local/bin:/usr/bin:/bin";
    // Takes one folder off the front each round: "/a::/b" gives "/a", then an empty piece that is
    // skipped, then "/b".
    while (!folders.empty()) {
        const auto colon = folders.find(':');
        const std::string_view folder = folders.substr(0, colon);
        folders = colon == std::string_view::npos ? std::string_view{} : folders.substr(colon + 1);
        if (folder.empty()) continue;
        const std::filesystem::path candidate = std::filesystem::path(folder) / name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    throw std::runtime_error("no program " + std::string(name) + " on PATH");
}

// On Linux this link leads to the running executable, whatever the working folder or argv[0].
std::filesystem::path this_program() { return std::filesystem::read_symlink("/proc/self/exe"); }

std::string peer_path(const std::filesystem::path& path) { return path.string(); }

}  // namespace upm::testing
