#pragma once
// A program that a test starts as a child process (a test peer such as a Python server, or a
// copy of the test executable), the same calls on both systems: posix_spawn on POSIX,
// CreateProcessW on Windows.
//
// The polite way to stop a child is the one that works everywhere: close its standard input,
// which the peers take as the request to end. Under Wine a Linux program (a Linux-side peer)
// runs natively, through a small relay that tells its end and exit code and can end it, since
// the process handle Wine gives back can do neither (child_process_windows.cpp).

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace upm::testing {

enum class ChildOutput {
    Inherit,  // the test's own standard output
    Null,     // thrown away
    File,     // into ChildOptions::output_file (made afresh)
    Pipe,     // read by the test through read_line()
};

struct ChildOptions {
    // Standard input from a pipe the test writes to (write_input) and closes (close_input, stop);
    // otherwise the null device, which a peer that ends on end of input reads at once.
    bool input_pipe = true;
    ChildOutput output = ChildOutput::Null;
    std::filesystem::path output_file = {};
    // Standard error is always the test's own, so that what a peer complains about shows in the
    // test's log.
};

class ChildProcess {
public:
    // Starts program (a file path; see peer_program) with the arguments (not counting the program
    // itself). Throws std::runtime_error when it cannot be started.
    ChildProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                 const ChildOptions& options = {});
    // Stops it (stop() with its default bound).
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Writes to its standard input; false when it is closed or the child is gone.
    bool write_input(std::string_view bytes);
    // Ends its standard input (end of file for the child).
    void close_input();
    // The next line of its standard output (without the line end, a CR before it dropped too), or
    // nothing at the end of the output or when the bound passes first. Only with ChildOutput::Pipe.
    std::optional<std::string> read_line(std::chrono::milliseconds bound = std::chrono::seconds(30));

    // Waits up to the bound for it to end; whether it has.
    bool wait_for(std::chrono::milliseconds bound);
    // Its exit code once it has ended; nothing while it runs, or when a signal ended it.
    std::optional<int> exit_code() const;
    // Ends it outright (SIGKILL, TerminateProcess) without waiting; whether it was done.
    bool kill();
    // Closes its input, waits up to the bound for it to end, then ends it outright where the
    // system can and waits up to the bound again. Whether it has ended.
    bool stop(std::chrono::milliseconds bound = std::chrono::seconds(10));

    struct State;

private:
    std::unique_ptr<State> state_;
};

// The file of a program on the Linux side by its name ("python3", "tinyproxy"): on POSIX found on
// PATH; under Wine the Linux file on drive Z: (Wine runs it natively); on Windows NAME.exe on PATH.
// Throws std::runtime_error when there is none.
std::filesystem::path peer_program(std::string_view name);

// This test program's own file, for a test that starts a copy of itself as the child.
std::filesystem::path this_program();

// A path spelled as a peer started by peer_program() sees it: the same path on POSIX and on
// Windows; under Wine the Linux path of the file (a temporary folder of the Wine prefix, or Z:).
std::string peer_path(const std::filesystem::path& path);

}  // namespace upm::testing
