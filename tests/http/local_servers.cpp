#include "local_servers.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

extern char** environ;

namespace upm::testing {
namespace {

std::string hex(std::string_view bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

std::string source_dir() {
    const char* dir = std::getenv("UPM_SOURCE_DIR");
    return dir ? dir : UPM_SOURCE_DIR_FALLBACK;
}

pid_t spawn(const std::vector<std::string>& args, posix_spawn_file_actions_t* actions) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], actions, nullptr, argv.data(), environ) != 0) return -1;
    return pid;
}

void stop(pid_t pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
}

std::string read_line(int fd) {
    std::string line;
    char c = 0;
    while (read(fd, &c, 1) == 1 && c != '\n') line += c;
    return line;
}

// Starts a Python script with its stdin and stdout on pipes; the first line it prints is its port.
pid_t start_script(const std::vector<std::string>& args, int& to_child, int& from_child, int& port) {
    int in_pipe[2];
    int out_pipe[2];
    if (pipe(in_pipe) != 0 || pipe(out_pipe) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
    posix_spawn_file_actions_addclose(&actions, in_pipe[1]);
    posix_spawn_file_actions_addclose(&actions, out_pipe[0]);
    const pid_t pid = spawn(args, &actions);
    posix_spawn_file_actions_destroy(&actions);
    close(in_pipe[0]);
    close(out_pipe[1]);
    to_child = in_pipe[1];
    from_child = out_pipe[0];
    if (pid <= 0) throw std::runtime_error("cannot start " + args.at(1));
    port = std::atoi(read_line(from_child).c_str());
    if (port <= 0) throw std::runtime_error(args.at(1) + " gave no port");
    return pid;
}

// Closes the script's input, which ends it, and waits a little before stopping it outright.
void end_script(pid_t pid, int to_child, int from_child) {
    if (to_child >= 0) close(to_child);
    int status = 0;
    if (pid > 0) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (waitpid(pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                stop(pid);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    if (from_child >= 0) close(from_child);
}

// The file's content once it exists, waiting for it up to the deadline.
std::optional<std::string> wait_for_file(const std::filesystem::path& file, std::chrono::milliseconds wait) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (!std::filesystem::exists(file)) {
        if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return TempDir::read(file);
}

}  // namespace

TestServer::TestServer() {
    pid_ = start_script({"python3", source_dir() + "/tools/http_test_server.py", dir_.path().string()}, to_server_,
                        from_server_, port_);
}

TestServer::~TestServer() { end_script(pid_, to_server_, from_server_); }

std::string ServerAction::json() const {
    std::ostringstream out;
    out << "{\"head\":\"" << hex(head) << "\",\"body\":\"" << hex(body) << "\",\"repeat\":" << repeat
        << ",\"delay\":" << delay << ",\"hang\":" << (hang ? "true" : "false")
        << ",\"keep_open\":" << (keep_open ? "true" : "false") << ",\"pace\":" << pace
        << ",\"stall\":" << (stall ? "true" : "false");
    if (!auth.empty())
        out << ",\"auth\":\"" << auth << "\",\"unauthorized\":{\"head\":\"" << hex(unauthorized_head) << "\"}";
    out << "}";
    return out.str();
}

std::string TestServer::url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

void TestServer::command(const std::string& json) {
    const std::string line = json + "\n";
    if (write(to_server_, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
        throw std::runtime_error("test server gone");
    if (read_line(from_server_) != "ok") throw std::runtime_error("test server refused a command");
}

void TestServer::queue(std::initializer_list<ServerAction> actions) {
    std::string json = "{\"queue\":[";
    bool first = true;
    for (const ServerAction& action : actions) {
        if (!first) json += ",";
        json += action.json();
        first = false;
    }
    command(json + "]}");
}

void TestServer::set_default(const ServerAction& action) { command("{\"default\":" + action.json() + "}"); }

void TestServer::reset() { command("{\"reset\":true}"); }

std::optional<std::string> TestServer::request(int n, std::chrono::milliseconds wait) const {
    return wait_for_file(dir_.path() / ("request-" + std::to_string(n)), wait);
}

std::size_t TestServer::request_size(int n) const {
    const auto file = dir_.path() / ("request-" + std::to_string(n));
    std::error_code error;
    const auto size = std::filesystem::file_size(file, error);
    return error ? 0 : static_cast<std::size_t>(size);
}

TlsServer::TlsServer(TlsCertificate certificate, std::string_view location) {
    const char* name = certificate == TlsCertificate::Trusted     ? "trusted"
                       : certificate == TlsCertificate::OtherName ? "other-name"
                                                                  : "untrusted";
    std::vector<std::string> args = {"python3", source_dir() + "/tests/http/tls_server.py", dir_.path().string(), name};
    if (!location.empty()) args.emplace_back(location);
    pid_ = start_script(args, to_server_, from_server_, port_);
}

TlsServer::~TlsServer() { end_script(pid_, to_server_, from_server_); }

std::string TlsServer::url(std::string_view path) const {
    return "https://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

std::optional<std::string> TlsServer::handshake(int n, std::chrono::milliseconds wait) const {
    return wait_for_file(dir_.path() / ("handshake-" + std::to_string(n)), wait);
}

bool TlsServer::request_arrived(int n) const {
    return std::filesystem::exists(dir_.path() / ("request-" + std::to_string(n)));
}

int free_port() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    close(fd);
    return port;
}

bool wait_for_port(int port, std::chrono::milliseconds wait) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (std::chrono::steady_clock::now() < deadline) {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        const bool up = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        close(fd);
        if (up) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

TinyProxy::TinyProxy(std::string user, std::string password) {
    port_ = free_port();
    const auto config = dir_.path() / "tinyproxy.conf";
    std::ofstream out(config);
    out << "Port " << port_ << "\nListen 127.0.0.1\nTimeout 30\nMaxClients 20\nAllow 127.0.0.1\n"
        << "LogFile \"" << (dir_.path() / "tinyproxy.log").string() << "\"\nLogLevel Info\n"
        << "DisableViaHeader Yes\n";
    if (!user.empty()) out << "BasicAuth " << user << " " << password << "\n";
    // As root tinyproxy insists on dropping to an unprivileged user.
    if (geteuid() == 0) out << "User nobody\nGroup nogroup\n";
    out.close();
    // The log folder must be writable for the user it drops to.
    std::filesystem::permissions(dir_.path(), std::filesystem::perms::all);
    pid_ = spawn({"tinyproxy", "-d", "-c", config.string()}, nullptr);
    if (pid_ > 0 && !wait_for_port(port_, std::chrono::seconds(10))) {
        stop(pid_);
        pid_ = -1;
    }
}

TinyProxy::~TinyProxy() { stop(pid_); }

std::string http_head(std::string_view status, std::size_t length, std::string_view more_lines) {
    std::string head = "HTTP/1.1 " + std::string(status) + "\r\n";
    head += more_lines;
    head += "Content-Length: " + std::to_string(length) + "\r\n\r\n";
    return head;
}

}  // namespace upm::testing
