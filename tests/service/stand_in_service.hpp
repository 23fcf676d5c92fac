#pragma once
// The stand-in plugin service (tools/plugin_service.py) in a process of its own for one test,
// with its test hooks: the record of requests, fault switches and sample data.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "child_process.hpp"
#include "temp_dir.hpp"
#include "text/text.hpp"

namespace upm::testing {

struct ServiceRequest {
    std::string method;
    std::string endpoint;         // "sort", "getEPlugin", ...
    std::string query;            // as received, still encoded
    std::optional<bool> sign_ok;  // none for /sort
    long body_length = 0;
};

class StandInService {
public:
    // Started with the defaults of the 插件服务 settings unless told otherwise.
    explicit StandInService(const std::vector<std::string>& extra_args = {});
    ~StandInService();
    StandInService(const StandInService&) = delete;
    StandInService& operator=(const StandInService&) = delete;

    bool running() const { return port_ > 0; }
    int port() const { return port_; }
    Text base_url() const;

    std::vector<ServiceRequest> requests() const;
    std::vector<std::string> endpoints() const;  // of requests(), in order
    // Bodies are JSON objects in UTF-8, as the hooks take them.
    void set_faults(const std::string& json) const;
    void set_data(const std::string& json) const;
    void clear_record() const;  // reset, then the sample data again
    // Lets every answer held by a "hold" fault go out; until then, a test that sees the request
    // on the record knows its answer has not been sent.
    void release_held() const;

private:
    std::string hook(const std::string& path, const std::string& body, bool post) const;

    TempDir dir_;
    std::unique_ptr<ChildProcess> service_;
    int port_ = 0;
};

// A port on 127.0.0.1 where nothing listens.
int unused_port();

}  // namespace upm::testing
