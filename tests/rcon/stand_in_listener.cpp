#include "stand_in_listener.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <thread>

#include "as_nobody.hpp"

extern char** environ;

namespace upm::testing {

namespace {

std::string source_dir() {
    // CTest normally sets it; the build's own source folder keeps a hand-run test working.
    const char* dir = std::getenv("UPM_SOURCE_DIR");
    return dir ? dir : UPM_SOURCE_DIR_FALLBACK;
}

// The first line of the child's standard output, waited for until the deadline.
std::string first_line(int fd, std::chrono::steady_clock::time_point deadline) {
    std::string line;
    while (line.find('\n') == std::string::npos) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return {};
        pollfd entry{fd, POLLIN, 0};
        if (::poll(&entry, 1, static_cast<int>(left.count())) <= 0) return {};
        char buffer[256];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) return {};
        line.append(buffer, static_cast<std::size_t>(n));
    }
    return line.substr(0, line.find('\n'));
}

}  // namespace

StandInListener::StandInListener(const std::vector<std::string>& extra_args, ListenerUser user) {
    std::vector<std::string> args;
    std::string python = "python3";
    if (user == ListenerUser::nobody) {
        if (::geteuid() != 0 || ::chown(dir_.path().c_str(), kNobody, kNobody) != 0) return;
        args = {"setpriv", "--reuid=" + std::to_string(kNobody), "--regid=" + std::to_string(kNobody), "--clear-groups"};
        // The system's own: the one found on root's path may sit in root's home, closed to others.
        python = "/usr/bin/python3";
    }
    args.insert(args.end(), {
        python, source_dir() + "/tools/rcon_listener.py", "--port", "0", "--record", (dir_ / "record").string()});
    args.insert(args.end(), extra_args.begin(), extra_args.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    if (posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (pid_ > 0) {
        // "rcon listener on 127.0.0.1:PORT"
        const std::string line = first_line(out[0], std::chrono::steady_clock::now() + std::chrono::seconds(20));
        const auto colon = line.rfind(':');
        if (colon != std::string::npos) port_ = static_cast<std::uint16_t>(std::atoi(line.c_str() + colon + 1));
    }
    ::close(out[0]);
}

StandInListener::~StandInListener() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
}

std::vector<std::string> StandInListener::record() const {
    std::vector<std::string> events;
    std::ifstream in(dir_ / "record");
    for (std::string line; std::getline(in, line);) events.push_back(line);
    return events;
}

std::vector<std::string> StandInListener::wait_for_record(
    const std::function<bool(const std::vector<std::string>&)>& done, std::chrono::milliseconds limit) const {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    auto events = record();
    while (!done(events) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));  // polling the record file
        events = record();
    }
    return events;
}

std::vector<std::string> StandInListener::wait_until_closed(int connections) const {
    return wait_for_record([connections](const std::vector<std::string>& events) {
        int closed = 0;
        for (const auto& e : events) closed += e == "close";
        return closed >= connections;
    });
}

int run_tool(const std::string& script, const std::vector<std::string>& extra_args) {
    std::vector<std::string> args{"python3", source_dir() + "/tools/" + script};
    args.insert(args.end(), extra_args.begin(), extra_args.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    if (spawned != 0 || ::waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

LoopbackPort::LoopbackPort(bool listening, int backlog) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        (listening && ::listen(fd_, backlog) != 0) ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return;
    port_ = ntohs(address.sin_port);
}

LoopbackPort::~LoopbackPort() {
    if (filler_ >= 0) ::close(filler_);
    if (fd_ >= 0) ::close(fd_);
}

void LoopbackPort::fill_queue() {
    filler_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port_);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::connect(filler_, reinterpret_cast<sockaddr*>(&address), sizeof address);
}

bool LoopbackPort::connected() const {
    pollfd entry{fd_, POLLIN, 0};
    return ::poll(&entry, 1, 0) > 0;
}

}  // namespace upm::testing
