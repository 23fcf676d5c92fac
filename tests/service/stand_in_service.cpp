#include "stand_in_service.hpp"

#include <boost/json.hpp>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "http/http_fetch.hpp"
#include "local_ports.hpp"

namespace upm::testing {

namespace {

// Swallows what http_fetch would show during a hook call, keeping it out of the messages a test
// records. The using-declaration keeps the base class's other show_message overloads visible,
// which the override would hide.
class QuietUi : public UserInterface {
public:
    using UserInterface::show_message;
    void show_message(const Text&, MessageIcon, const Reason&) override {}
    void process_events() override {}
};

std::filesystem::path source_dir() {
    // CTest normally sets it; the build's own source folder keeps a hand-run test working.
    const char* dir = std::getenv("UPM_SOURCE_DIR");
    // Only an unset variable selects the fallback; one set to empty text is used as it is.
    return dir ? dir : UPM_SOURCE_DIR_FALLBACK;
}

}  // namespace

StandInService::StandInService(const std::vector<std::string>& extra_args) {
    const auto port_file = dir_ / "port";
    // It ends when its input ends, which is how it is stopped on every system.
    std::vector<std::string> args{peer_path(source_dir() / "tools/plugin_service.py"),
                                  "--port",
                                  "0",
                                  "--port-file",
                                  peer_path(port_file),
                                  "--until-input-ends"};
    args.insert(args.end(), extra_args.begin(), extra_args.end());
    try {
        service_ = std::make_unique<ChildProcess>(peer_program("python3"), args);
    } catch (const std::runtime_error&) {
        // service_ stays null here, which is why the destructor tests it.
        return;  // running() says so
    }
    // The steady clock keeps the 20-second limit independent of changes to the system time.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        std::ifstream in(port_file);
        if (in >> port_ && port_ > 0) return;
        // A failed or non-positive read must not linger, since running() looks at port_ alone.
        port_ = 0;
        // Waiting for the port file, and for an end that means it will never come.
        if (service_->wait_for(std::chrono::milliseconds(10))) return;
    }
}

StandInService::~StandInService() {
    // The child is stopped before the members go; dir_, declared first, is destroyed last, so the
    // port file's folder outlives the process.
    if (service_) service_->stop();
}

Text StandInService::base_url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/apply"; }

std::string StandInService::hook(const std::string& path, const std::string& body, bool post) const {
    http::HttpRequest request;
    // Hook paths such as "/_test/requests" hang directly off the host, not below the "/apply" of
    // base_url().
    request.url = "http://127.0.0.1:" + std::to_string(port_) + path;
    request.method = post ? http::HttpMethod::Post : http::HttpMethod::Get;
    request.body = body;
    request.extra_headers = "Content-Type: application/json";
    http::HttpResponse response;
    QuietUi ui;
    http::http_fetch(request, response, ui);
    const std::string answer(response.response_bytes.begin(), response.response_bytes.end());
    // The refusal is recognised by its exact spelling, blank after the colon included. Callers
    // that ignore the answer, such as set_faults, still fail loudly through this exception.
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
        // Any value other than true or false leaves sign_ok empty, which keeps "not checked" apart
        // from "wrong sign".
        if (o.at("sign_ok").is_bool()) r.sign_ok = o.at("sign_ok").as_bool();
        r.body_length = static_cast<long>(o.at("body_length").as_int64());
        out.push_back(std::move(r));
    }
    return out;
}

std::vector<std::string> StandInService::endpoints() const {
    std::vector<std::string> out;
    // Each call fetches the record anew, so two calls may differ if requests arrive in between.
    for (const auto& r : requests()) out.push_back(r.endpoint);
    return out;
}

void StandInService::set_faults(const std::string& json) const { hook("/_test/faults", json, true); }
void StandInService::set_data(const std::string& json) const { hook("/_test/data", json, true); }
void StandInService::clear_record() const { hook("/_test/reset", "{}", true); }
void StandInService::release_held() const { hook("/_test/release", "{}", true); }

int unused_port() { return free_port(); }

}  // namespace upm::testing
