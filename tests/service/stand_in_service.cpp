#include "stand_in_service.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/json.hpp>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "http/http_fetch.hpp"

extern char** environ;

namespace upm::testing {

namespace {

class QuietUi : public UserInterface {
public:
    using UserInterface::show_message;
    void show_message(const Text&, MessageIcon, const Reason&) override {}
    void process_events() override {}
};

std::string source_dir() {
    // CTest normally sets it; the build's own source folder keeps a hand-run test working.
    const char* dir = std::getenv("UPM_SOURCE_DIR");
    return dir ? dir : UPM_SOURCE_DIR_FALLBACK;
}

}  // namespace

StandInService::StandInService(const std::vector<std::string>& extra_args) {
    const auto port_file = (dir_ / "port").string();
    std::vector<std::string> args{"python3", source_dir() + "/tools/plugin_service.py", "--port", "0", "--port-file",
                                  port_file};
    args.insert(args.end(), extra_args.begin(), extra_args.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    if (posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    if (pid_ <= 0) return;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        std::ifstream in(port_file);
        if (in >> port_ && port_ > 0) return;
        port_ = 0;
        if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
            pid_ = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));  // polling the port file
    }
}

StandInService::~StandInService() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
}

Text StandInService::base_url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/apply"; }

std::string StandInService::hook(const std::string& path, const std::string& body, bool post) const {
    http::HttpRequest request;
    request.url = "http://127.0.0.1:" + std::to_string(port_) + path;
    request.method = post ? http::HttpMethod::Post : http::HttpMethod::Get;
    request.body = body;
    request.extra_headers = "Content-Type: application/json";
    http::HttpResponse response;
    QuietUi ui;
    http::http_fetch(request, response, ui);
    const std::string answer(response.response_bytes.begin(), response.response_bytes.end());
    if (answer.find("\"ok\": false") != std::string::npos) throw std::runtime_error("hook refused: " + answer);
    return answer;
}

std::vector<ServiceRequest> StandInService::requests() const {
    std::vector<ServiceRequest> out;
    const auto value = boost::json::parse(hook("/_test/requests", {}, false));
    for (const auto& item : value.as_array()) {
        const auto& o = item.as_object();
        ServiceRequest r;
        r.method = o.at("method").as_string().c_str();
        r.endpoint = o.at("endpoint").as_string().c_str();
        r.query = o.at("query").as_string().c_str();
        if (o.at("sign_ok").is_bool()) r.sign_ok = o.at("sign_ok").as_bool();
        r.body_length = static_cast<long>(o.at("body_length").as_int64());
        out.push_back(std::move(r));
    }
    return out;
}

std::vector<std::string> StandInService::endpoints() const {
    std::vector<std::string> out;
    for (const auto& r : requests()) out.push_back(r.endpoint);
    return out;
}

void StandInService::set_faults(const std::string& json) const { hook("/_test/faults", json, true); }
void StandInService::set_data(const std::string& json) const { hook("/_test/data", json, true); }
void StandInService::clear_record() const { hook("/_test/reset", "{}", true); }
void StandInService::release_held() const { hook("/_test/release", "{}", true); }

int unused_port() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

}  // namespace upm::testing
