#pragma once
// The real peers of the HTTP tests: the scripted raw-bytes test server and a tinyproxy, each a
// child process started by the fixture on a free 127.0.0.1 port and stopped with it.

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "child_process.hpp"
#include "local_ports.hpp"
#include "temp_dir.hpp"

namespace upm::testing {

// One scripted answer of the test server (see tools/http_test_server.py).
struct ServerAction {
    std::string head;  // raw bytes
    std::string body;
    long repeat = 1;
    double delay = 0;
    bool hang = false;
    bool keep_open = false;
    std::string auth = {};  // expected Authorization value; empty: no check
    std::string unauthorized_head = {};
    double pace = 0;     // seconds before each body byte; 0: the body in one go
    bool stall = false;  // after the answer, nothing more until the client goes away
    std::string json() const;
};

class TestServer {
public:
    TestServer();
    ~TestServer();
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    int port() const { return port_; }
    std::string url(std::string_view path = "/") const;
    void queue(std::initializer_list<ServerAction> actions);
    void set_default(const ServerAction& action);
    void reset();
    // The raw bytes of request number n (from 1), waiting for it up to the deadline.
    std::optional<std::string> request(int n, std::chrono::milliseconds wait = std::chrono::seconds(10)) const;
    std::size_t request_size(int n) const;

private:
    void command(const std::string& json);
    TempDir dir_;
    std::unique_ptr<ChildProcess> server_;
    int port_ = 0;
};

// Which certificate tests/http/tls_server.py presents. Every one is made afresh for the server;
// ca_file() holds the authority that signs the first two.
enum class TlsCertificate {
    Trusted,    // for 127.0.0.1, signed by the authority
    OtherName,  // for other.example, signed by the authority
    Untrusted,  // for 127.0.0.1, signed by itself
};

// tests/http/tls_server.py: HTTPS on a free 127.0.0.1 port. Every request gets a 200 answer, or
// a 302 to location when one is given.
class TlsServer {
public:
    explicit TlsServer(TlsCertificate certificate = TlsCertificate::Untrusted, std::string_view location = {});
    ~TlsServer();
    TlsServer(const TlsServer&) = delete;
    TlsServer& operator=(const TlsServer&) = delete;

    std::string url(std::string_view path = "/") const;
    // What connection n (from 1) came to: "refused" or "done" for its handshake, waiting for it up
    // to the deadline; nothing when no connection n arrived.
    std::optional<std::string> handshake(int n, std::chrono::milliseconds wait = std::chrono::seconds(10)) const;
    // Whether an HTTP request arrived over connection n.
    bool request_arrived(int n) const;
    // The PEM file of the authority that signed the trusted and the other-name certificates.
    std::filesystem::path ca_file() const { return dir_.path() / "ca.pem"; }

private:
    TempDir dir_;
    std::unique_ptr<ChildProcess> server_;
    int port_ = 0;
};

class TinyProxy {
public:
    // With a user name, the proxy demands Basic credentials.
    explicit TinyProxy(std::string user = {}, std::string password = {});
    ~TinyProxy();
    TinyProxy(const TinyProxy&) = delete;
    TinyProxy& operator=(const TinyProxy&) = delete;
    int port() const { return port_; }
    bool running() const { return proxy_ != nullptr; }

private:
    void stop();
    TempDir dir_;
    std::unique_ptr<ChildProcess> proxy_;
    int port_ = 0;
};

// "HTTP/1.1 200 OK" head with Content-Length for the body, and more header lines before it.
std::string http_head(std::string_view status, std::size_t length, std::string_view more_lines = {});

}  // namespace upm::testing
