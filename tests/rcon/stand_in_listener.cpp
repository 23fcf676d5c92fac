#include "stand_in_listener.hpp"

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <thread>

namespace upm::testing {

namespace {

// A tool of the source folder, as the Python that runs it names the file.
std::string tool(const std::string& script) {
    // CTest normally sets it (under Wine as the Z: path); the build's own source folder keeps a
    // hand-run test working.
    const char* dir = std::getenv("UPM_SOURCE_DIR");
    return peer_path(std::filesystem::path(dir ? dir : UPM_SOURCE_DIR_FALLBACK) / "tools" / script);
}

}  // namespace

StandInListener::StandInListener(const std::vector<std::string>& extra_args, ListenerUser user) {
    std::filesystem::path program;
    std::vector<std::string> args;
    try {
        if (user == ListenerUser::nobody) {
            const auto command = as_nobody_command(dir_.path());
            if (!command) return;
            program = peer_program(command->front());
            args.assign(command->begin() + 1, command->end());
            // The system's own: the one found on root's path may sit in root's home, closed to others.
            args.push_back("/usr/bin/python3");
        } else {
            program = peer_program("python3");
        }
        args.insert(args.end(), {tool("rcon_listener.py"), "--port", "0", "--record",
                                 peer_path(dir_ / "record"), "--until-input-ends"});
        args.insert(args.end(), extra_args.begin(), extra_args.end());
        ChildOptions options;
        options.output = ChildOutput::Pipe;
        process_ = std::make_unique<ChildProcess>(program, args, options);
    } catch (const std::runtime_error&) {
        return;  // not running
    }
    // "rcon listener on 127.0.0.1:PORT"
    const std::string line = process_->read_line(std::chrono::seconds(20)).value_or("");
    const auto colon = line.rfind(':');
    if (colon != std::string::npos) port_ = static_cast<std::uint16_t>(std::atoi(line.c_str() + colon + 1));
}

StandInListener::~StandInListener() {
    // The end of its input ends it (--until-input-ends), before the record's folder goes.
    if (process_) process_->stop();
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
    std::vector<std::string> args{tool(script)};
    args.insert(args.end(), extra_args.begin(), extra_args.end());
    try {
        ChildOptions options;
        options.input_pipe = false;
        ChildProcess tool(peer_program("python3"), args, options);
        if (!tool.wait_for(std::chrono::seconds(60))) return -1;
        return tool.exit_code().value_or(-1);
    } catch (const std::runtime_error&) {
        return -1;
    }
}

LoopbackPort::LoopbackPort(bool listening, int backlog) {
    const std::uint16_t bound = socket_.bind_any_port();
    if (bound != 0 && (!listening || socket_.listen(backlog))) port_ = bound;
}

void LoopbackPort::fill_queue() { filler_.connect(port_); }

bool LoopbackPort::connected() const { return socket_.readable(std::chrono::milliseconds(0)); }

}  // namespace upm::testing
