/*
 * Runs the peers of the HTTP tests as child processes: two Python scripts and a tinyproxy, each
 * working in a temporary folder of its own. A script reports its port as its first output line,
 * and start_script hands that on to the URL methods. TestServer then steers its script with one
 * JSON line per command and waits for the reply, while what a server saw comes back through
 * numbered files in the folder. TinyProxy works the other way round: the port is picked first and
 * written into a config file, and a proxy that cannot run is a state to ask for, not an error.
 */
#include "local_servers.hpp"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

namespace upm::testing {
namespace {

// Two lower-case digits per byte, so that raw bytes fit into a JSON string without escaping: CR LF
// becomes "0d0a".
std::string hex(std::string_view bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        // char may be signed: uncast, a byte such as 0xE4 could be negative and index before the
        // table. As unsigned it gives 14 and 4, hence "e4".
        const auto b = static_cast<unsigned char>(c);
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

std::filesystem::path source_dir() {
    const char* dir = std::getenv("UPM_SOURCE_DIR");
    return dir ? dir : UPM_SOURCE_DIR_FALLBACK;
}

// Starts a Python script with its stdin and stdout on pipes; the first line it prints is its port.
std::unique_ptr<ChildProcess> start_script(const std::vector<std::string>& args, int& port) {
    auto script =
        std::make_unique<ChildProcess>(peer_program("python3"), args, ChildOptions{.output = ChildOutput::Pipe});
    const auto line = script->read_line();
    // atoi gives 0 for text that is no number, so a missing line and a garbled one end in the same
    // exception.
    port = line ? std::atoi(line->c_str()) : 0;
    if (port <= 0) throw std::runtime_error(args.at(0) + " gave no port");
    return script;
}

// The file's content once it exists, waiting for it up to the deadline.
std::optional<std::string> wait_for_file(const std::filesystem::path& file, std::chrono::milliseconds wait) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (!std::filesystem::exists(file)) {
        // Looked at only after a failed check, so a file that is already there is returned even
        // with a zero wait.
        if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return TempDir::read(file);
}

}  // namespace

TestServer::TestServer() {
    // Done in the body, not in an initializer list: port_ is declared after server_, so its own "=
    // 0" would run later and wipe the port stored here.
    server_ = start_script({peer_path(source_dir() / "tools/http_test_server.py"), peer_path(dir_.path())}, port_);
}

// Closing its input ends it.
TestServer::~TestServer() { server_->stop(); }

std::string ServerAction::json() const {
    std::ostringstream out;
    // The byte fields go in as hex, but auth below is written as it is and must not contain a
    // quote, a backslash or a line break.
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
    // One command is one line, so the JSON itself must stay free of line breaks. Waiting for "ok"
    // means the script has acknowledged the command before the caller sends its next request.
    if (!server_->write_input(json + "\n")) throw std::runtime_error("test server gone");
    if (server_->read_line() != "ok") throw std::runtime_error("test server refused a command");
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

// Takes one look without waiting, unlike request(): a file that is not there yet counts as 0
// bytes.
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
    std::vector<std::string> args = {peer_path(source_dir() / "tests/http/tls_server.py"), peer_path(dir_.path()),
                                     name};
    if (!location.empty()) args.emplace_back(location);
    server_ = start_script(args, port_);
}

TlsServer::~TlsServer() { server_->stop(); }

std::string TlsServer::url(std::string_view path) const {
    return "https://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

std::optional<std::string> TlsServer::handshake(int n, std::chrono::milliseconds wait) const {
    return wait_for_file(dir_.path() / ("handshake-" + std::to_string(n)), wait);
}

// Does not wait either, so false may also mean "not yet"; ask once the exchange is known to be
// over.
bool TlsServer::request_arrived(int n) const {
    return std::filesystem::exists(dir_.path() / ("request-" + std::to_string(n)));
}

TinyProxy::TinyProxy(std::string user, std::string password) {
    // Picked before the start because the config file has to name it.
    port_ = free_port();
    const auto config = dir_.path() / "tinyproxy.conf";
    // Binary: tinyproxy reads LF line ends only, also when a Windows test writes the file.
    std::ofstream out(config, std::ios::binary);
    out << "Port " << port_ << "\nListen 127.0.0.1\nTimeout 30\nMaxClients 20\nAllow 127.0.0.1\n"
        << "LogFile \"" << peer_path(dir_.path() / "tinyproxy.log") << "\"\nLogLevel Info\n"
        << "DisableViaHeader Yes\n";
    if (!user.empty()) out << "BasicAuth " << user << " " << password << "\n";
    // As root tinyproxy insists on dropping to an unprivileged user; run by anyone else it stays as
    // it is. Named always: a Windows test cannot tell which user the Linux side runs as.
    out << "User nobody\nGroup nogroup\n";
    // Closed before the start: buffered text would otherwise reach the file only when the
    // constructor returns, after tinyproxy has read it.
    out.close();
    // The log folder must be writable for the user it drops to.
    std::filesystem::permissions(dir_.path(), std::filesystem::perms::all);
    try {
        // -d keeps tinyproxy in the foreground, so that kill() ends the proxy itself and not a
        // parent that has already gone.
        proxy_ = std::make_unique<ChildProcess>(peer_program("tinyproxy"),
                                                std::vector<std::string>{"-d", "-c", peer_path(config)},
                                                ChildOptions{.input_pipe = false, .output = ChildOutput::Null});
    } catch (const std::runtime_error&) {
        return;  // no tinyproxy: running() says so
    }
    // A proxy that started but does not listen within 10 seconds is dropped, which makes running()
    // false just as if it were not installed.
    if (!wait_for_port(port_, std::chrono::seconds(10))) stop();
}

TinyProxy::~TinyProxy() { stop(); }

// It does not read its input: it is ended outright.
void TinyProxy::stop() {
    // Nothing to end when the start failed or the constructor has already stopped it; the
    // destructor calls this in those cases too.
    if (!proxy_) return;
    proxy_->kill();
    proxy_->wait_for(std::chrono::seconds(10));
    proxy_.reset();
}

std::string http_head(std::string_view status, std::size_t length, std::string_view more_lines) {
    std::string head = "HTTP/1.1 " + std::string(status) + "\r\n";
    // Inserted as given, so each extra line has to bring its own CR LF or it would run into
    // Content-Length. The length is not checked against a body.
    head += more_lines;
    head += "Content-Length: " + std::to_string(length) + "\r\n\r\n";
    return head;
}

}  // namespace upm::testing
