// Winsock before windows.h, which would bring the old socket header.
// clang-format off
#include <winsock2.h>
#include <windows.h>
// clang-format on

#include <algorithm>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <random>
#include <stdexcept>
#include <thread>

#include "child_process.hpp"
#include "links.hpp"

namespace upm::testing {
namespace {

std::wstring widen(std::string_view utf8) {
    if (utf8.empty()) return {};
    const int size = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(size), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), size);
    return out;
}

std::string narrow(std::wstring_view wide) {
    if (wide.empty()) return {};
    const int size =
        ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), size, nullptr, nullptr);
    return out;
}

// One argument as the C runtime's command-line parser (and CommandLineToArgvW) reads it back.
void append_quoted(std::wstring& line, std::wstring_view argument) {
    if (!line.empty()) line += L' ';
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring_view::npos) {
        line += argument;
        return;
    }
    line += L'"';
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes before a quote are doubled, and the quote escaped.
        line.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        line += c;
    }
    line.append(backslashes * 2, L'\\');
    line += L'"';
}

// A Windows program starts with "MZ"; anything else Wine runs as a Linux program.
bool is_windows_program(const std::filesystem::path& program) {
    std::ifstream in(program, std::ios::binary);
    char head[2] = {};
    return in.read(head, 2) && head[0] == 'M' && head[1] == 'Z';
}

void close_handle(HANDLE& handle) {
    if (handle && handle != INVALID_HANDLE_VALUE) ::CloseHandle(handle);
    handle = nullptr;
}

HANDLE open_null(bool for_writing) {
    return ::CreateFileW(L"NUL", for_writing ? GENERIC_WRITE : GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                         nullptr, OPEN_EXISTING, 0, nullptr);
}

// One end of a channel to the child: a pipe, or a socket to the relay of a Linux program.
struct End {
    HANDLE pipe = nullptr;
    SOCKET socket = INVALID_SOCKET;

    bool write(const char* bytes, std::size_t size, std::size_t& wrote) const {
        if (socket != INVALID_SOCKET) {
            const int sent = ::send(socket, bytes, static_cast<int>(size), 0);
            wrote = sent > 0 ? static_cast<std::size_t>(sent) : 0;
            return sent > 0;
        }
        DWORD done = 0;
        const bool ok = pipe && ::WriteFile(pipe, bytes, static_cast<DWORD>(size), &done, nullptr) && done > 0;
        wrote = done;
        return ok;
    }
    // False at the end of the data.
    bool read(char* bytes, std::size_t size, std::size_t& got) const {
        if (socket != INVALID_SOCKET) {
            const int received = ::recv(socket, bytes, static_cast<int>(size), 0);
            got = received > 0 ? static_cast<std::size_t>(received) : 0;
            return received > 0;
        }
        DWORD done = 0;
        const bool ok = pipe && ::ReadFile(pipe, bytes, static_cast<DWORD>(size), &done, nullptr) && done > 0;
        got = done;
        return ok;
    }
    void close() {
        if (socket != INVALID_SOCKET) ::closesocket(socket);
        socket = INVALID_SOCKET;
        close_handle(pipe);
    }
};

// Under Wine a Linux program runs natively, but Wine keeps the state of the handles it was given
// in its own server: once the test closes its copy of the child's pipe end the pipe counts as
// broken (although the program still holds it), the process handle neither waits nor ends it,
// and the exit code is not told. So a Linux program is started through this relay (Python, as the
// Linux-side peers are): it connects back to the test over 127.0.0.1 (a socket of its own, which
// Wine has no say in), runs the program with its standard input and output on those connections,
// reports "started" (or "failed ...") and then the exit code on its status connection, ends the
// program when asked ("kill"), and also when the status connection ends, so that a program never
// outlives a test process that died.
constexpr const char* kRelay = R"(import socket, subprocess, sys, threading
port, token, input_mode, output_mode = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4]
command = sys.argv[5:]
def connect(role):
    s = socket.create_connection(("127.0.0.1", port))
    s.sendall(f"{token} {role}\n".encode())
    return s
status = connect("status")
stdin = connect("input") if input_mode == "pipe" else subprocess.DEVNULL
if output_mode == "pipe":
    stdout = connect("output")
elif output_mode == "null":
    stdout = subprocess.DEVNULL
elif output_mode.startswith("file:"):
    stdout = open(output_mode[5:], "wb")
else:
    stdout = None
try:
    child = subprocess.Popen(command, stdin=stdin, stdout=stdout)
except OSError as error:
    status.sendall(f"failed {error}\n".encode())
    sys.exit(127)
for held in (stdin, stdout):
    if hasattr(held, "close"):
        held.close()
status.sendall(b"started\n")
def orders():
    for line in status.makefile("rb"):
        if line.strip() == b"kill":
            child.kill()
    child.kill()
threading.Thread(target=orders, daemon=True).start()
code = child.wait()
status.sendall(f"{code}\n".encode())
)";

bool start_sockets() {
    static const bool started = [] {
        WSADATA data;
        return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return started;
}

// Reads one line from a socket up to the deadline; nothing at its end or when the time is up.
// closed tells the end apart from the deadline.
std::optional<std::string> socket_line(SOCKET socket, std::string& pending,
                                       std::chrono::steady_clock::time_point deadline, bool* closed = nullptr) {
    for (;;) {
        const auto end = pending.find('\n');
        if (end != std::string::npos) {
            std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            return line;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::microseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || socket == INVALID_SOCKET) return std::nullopt;
        fd_set ready;
        FD_ZERO(&ready);
        FD_SET(socket, &ready);
        timeval wait{static_cast<long>(left.count() / 1000000), static_cast<long>(left.count() % 1000000)};
        if (::select(0, &ready, nullptr, nullptr, &wait) <= 0) return std::nullopt;
        char buffer[256];
        const int got = ::recv(socket, buffer, sizeof buffer, 0);
        if (got <= 0) {
            if (closed) *closed = true;
            return std::nullopt;
        }
        pending.append(buffer, static_cast<std::size_t>(got));
    }
}

// What the reader thread takes from the child's standard output. Shared with the thread, which
// may outlive the ChildProcess when something else keeps the pipe open.
struct Reader {
    std::mutex lock;
    std::condition_variable changed;
    std::string pending;
    bool ended = false;
};

void read_output(End from, std::shared_ptr<Reader> reader) {
    char buffer[4096];
    std::size_t got = 0;
    while (from.read(buffer, sizeof buffer, got)) {
        const std::lock_guard<std::mutex> hold(reader->lock);
        reader->pending.append(buffer, got);
        reader->changed.notify_all();
    }
    from.close();
    const std::lock_guard<std::mutex> hold(reader->lock);
    reader->ended = true;
    reader->changed.notify_all();
}

}  // namespace

struct ChildProcess::State {
    HANDLE process = nullptr;  // a Windows program
    End status;                // the relay of a Linux program
    std::string status_pending;
    End input;  // our end of its standard input
    std::shared_ptr<Reader> reader;
    std::thread reading;
    bool ended = false;
    std::optional<int> code;

    bool started() const { return process || status.socket != INVALID_SOCKET; }
    void start_windows_program(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                               const ChildOptions& options);
    void start_linux_program(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                             const ChildOptions& options);
};

namespace {

// Starts a process with the standard handles given; the handles become inheritable only while it
// is created, so that a child never gets the ends of another child's pipes (which would keep
// them open past that child's end).
PROCESS_INFORMATION create_process(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                                   HANDLE input, HANDLE output) {
    HANDLE error = nullptr;
    if (!::DuplicateHandle(::GetCurrentProcess(), ::GetStdHandle(STD_ERROR_HANDLE), ::GetCurrentProcess(), &error, 0,
                           FALSE, DUPLICATE_SAME_ACCESS))
        error = open_null(true);
    std::wstring line;
    append_quoted(line, program.wstring());
    for (const std::string& argument : arguments) append_quoted(line, widen(argument));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input;
    startup.hStdOutput = output;
    startup.hStdError = error;
    PROCESS_INFORMATION started{};
    BOOL created = FALSE;
    DWORD failure = 0;
    {
        static std::mutex creation;
        const std::lock_guard<std::mutex> hold(creation);
        for (HANDLE h : {input, output, error})
            if (h && h != INVALID_HANDLE_VALUE) ::SetHandleInformation(h, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
        created = ::CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                                   nullptr, &startup, &started);
        failure = ::GetLastError();
        for (HANDLE h : {input, output})
            if (h && h != INVALID_HANDLE_VALUE) ::SetHandleInformation(h, HANDLE_FLAG_INHERIT, 0);
    }
    close_handle(error);
    if (!created)
        throw std::runtime_error("cannot start " + narrow(program.wstring()) + " (error " + std::to_string(failure) +
                                 ")");
    return started;
}

HANDLE duplicate_stdout() {
    HANDLE copy = nullptr;
    ::DuplicateHandle(::GetCurrentProcess(), ::GetStdHandle(STD_OUTPUT_HANDLE), ::GetCurrentProcess(), &copy, 0, FALSE,
                      DUPLICATE_SAME_ACCESS);
    return copy;
}

}  // namespace

void ChildProcess::State::start_windows_program(const std::filesystem::path& program,
                                                const std::vector<std::string>& arguments,
                                                const ChildOptions& options) {
    End child_input;
    End child_output;
    End our_output;
    const auto cannot = [&](const char* what) {
        child_input.close();
        child_output.close();
        input.close();
        our_output.close();
        throw std::runtime_error(what);
    };
    if (options.input_pipe) {
        if (!::CreatePipe(&child_input.pipe, &input.pipe, nullptr, 0)) cannot("cannot make a pipe");
    } else {
        child_input.pipe = open_null(false);
    }
    switch (options.output) {
    case ChildOutput::Inherit: child_output.pipe = duplicate_stdout(); break;
    case ChildOutput::Null: child_output.pipe = open_null(true); break;
    case ChildOutput::File:
        child_output.pipe =
            ::CreateFileW(options.output_file.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                          CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (child_output.pipe == INVALID_HANDLE_VALUE) cannot("cannot make the output file");
        break;
    case ChildOutput::Pipe:
        if (!::CreatePipe(&our_output.pipe, &child_output.pipe, nullptr, 0)) cannot("cannot make a pipe");
        break;
    }
    try {
        const PROCESS_INFORMATION started = create_process(program, arguments, child_input.pipe, child_output.pipe);
        ::CloseHandle(started.hThread);
        process = started.hProcess;
    } catch (const std::runtime_error& error) {
        cannot(error.what());
    }
    child_input.close();
    child_output.close();
    if (options.output == ChildOutput::Pipe) {
        reader = std::make_shared<Reader>();
        reading = std::thread(read_output, our_output, reader);
    }
}

void ChildProcess::State::start_linux_program(const std::filesystem::path& program,
                                              const std::vector<std::string>& arguments, const ChildOptions& options) {
    if (!start_sockets()) throw std::runtime_error("no sockets");
    SOCKET listener = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof address;
    if (listener == INVALID_SOCKET || ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, 4) != 0 || ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (listener != INVALID_SOCKET) ::closesocket(listener);
        throw std::runtime_error("cannot listen for the relay");
    }
    // Connections that do not bring this token are not the relay's.
    std::random_device seed;
    const std::string token = std::to_string(seed()) + std::to_string(seed());

    std::string output_mode = "null";
    if (options.output == ChildOutput::Pipe) output_mode = "pipe";
    if (options.output == ChildOutput::Inherit) output_mode = "inherit";
    if (options.output == ChildOutput::File) output_mode = "file:" + peer_path(options.output_file);
    std::vector<std::string> relay_arguments = {"-c",
                                                kRelay,
                                                std::to_string(ntohs(address.sin_port)),
                                                token,
                                                options.input_pipe ? "pipe" : "null",
                                                output_mode,
                                                peer_path(program)};
    relay_arguments.insert(relay_arguments.end(), arguments.begin(), arguments.end());

    HANDLE relay_input = open_null(false);
    HANDLE relay_output = options.output == ChildOutput::Inherit ? duplicate_stdout() : open_null(true);
    try {
        // The relay's own handle is of no use (see above); it ends with the program.
        const PROCESS_INFORMATION started =
            create_process(peer_program("python3"), relay_arguments, relay_input, relay_output);
        if (started.hThread) ::CloseHandle(started.hThread);
        if (started.hProcess) ::CloseHandle(started.hProcess);
    } catch (...) {
        close_handle(relay_input);
        close_handle(relay_output);
        ::closesocket(listener);
        throw;
    }
    close_handle(relay_input);
    close_handle(relay_output);

    End output;
    std::string output_pending;
    const std::size_t wanted = 1 + (options.input_pipe ? 1 : 0) + (options.output == ChildOutput::Pipe ? 1 : 0);
    std::size_t connected = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (connected < wanted) {
        fd_set ready;
        FD_ZERO(&ready);
        FD_SET(listener, &ready);
        const auto left =
            std::chrono::duration_cast<std::chrono::microseconds>(deadline - std::chrono::steady_clock::now());
        timeval wait{static_cast<long>(std::max<long long>(left.count(), 0) / 1000000),
                     static_cast<long>(std::max<long long>(left.count(), 0) % 1000000)};
        if (::select(0, &ready, nullptr, nullptr, &wait) <= 0) break;
        End accepted;
        accepted.socket = ::accept(listener, nullptr, nullptr);
        std::string pending;
        const auto hello =
            socket_line(accepted.socket, pending, std::chrono::steady_clock::now() + std::chrono::seconds(5));
        End* role = nullptr;
        if (hello == token + " status") role = &status;
        if (hello == token + " input") role = &input;
        if (hello == token + " output") role = &output;
        if (!role || role->socket != INVALID_SOCKET) {
            accepted.close();
            continue;
        }
        *role = accepted;
        ++connected;
        // What came with the greeting is the first of what the connection brings.
        if (role == &status) status_pending = pending;
        if (role == &output) output_pending = pending;
    }
    ::closesocket(listener);
    const auto first = connected == wanted ? socket_line(status.socket, status_pending, deadline) : std::nullopt;
    if (first != "started") {
        status.close();
        input.close();
        output.close();
        throw std::runtime_error("cannot start " + peer_path(program) + (first ? ": " + *first : std::string()));
    }
    if (options.output == ChildOutput::Pipe) {
        reader = std::make_shared<Reader>();
        reader->pending = output_pending;
        reading = std::thread(read_output, output, reader);
    }
}

ChildProcess::ChildProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                           const ChildOptions& options)
    : state_(std::make_unique<State>()) {
    if (running_under_wine() && !is_windows_program(program))
        state_->start_linux_program(program, arguments, options);
    else
        state_->start_windows_program(program, arguments, options);
}

ChildProcess::~ChildProcess() {
    stop();
    if (state_->reading.joinable()) {
        bool ended = false;
        {
            const std::lock_guard<std::mutex> hold(state_->reader->lock);
            ended = state_->reader->ended;
        }
        // A pipe something else still holds open would keep the reader waiting: it then ends on
        // its own, with the state it shares.
        if (ended)
            state_->reading.join();
        else
            state_->reading.detach();
    }
    state_->status.close();
    close_handle(state_->process);
}

bool ChildProcess::write_input(std::string_view bytes) {
    while (!bytes.empty()) {
        std::size_t wrote = 0;
        if (!state_->input.write(bytes.data(), bytes.size(), wrote)) return false;
        bytes.remove_prefix(wrote);
    }
    return true;
}

void ChildProcess::close_input() { state_->input.close(); }

std::optional<std::string> ChildProcess::read_line(std::chrono::milliseconds bound) {
    if (!state_->reader) return std::nullopt;
    Reader& reader = *state_->reader;
    std::unique_lock<std::mutex> hold(reader.lock);
    std::size_t end = std::string::npos;
    reader.changed.wait_for(hold, bound, [&] {
        end = reader.pending.find('\n');
        return end != std::string::npos || reader.ended;
    });
    if (end == std::string::npos) return std::nullopt;
    std::string line = reader.pending.substr(0, end);
    reader.pending.erase(0, end + 1);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

bool ChildProcess::wait_for(std::chrono::milliseconds bound) {
    State& state = *state_;
    if (state.ended) return true;
    if (state.status.socket != INVALID_SOCKET) {
        // The relay's last line is the exit code (negative: the signal that ended it).
        bool closed = false;
        const auto line =
            socket_line(state.status.socket, state.status_pending, std::chrono::steady_clock::now() + bound, &closed);
        if (!line && !closed) return false;
        try {
            const int code = std::stoi(line.value_or(""));
            if (code >= 0) state.code = code;
        } catch (const std::exception&) {
        }
        state.status.close();
        state.ended = true;
        return true;
    }
    if (!state.process) return false;
    if (::WaitForSingleObject(state.process, static_cast<DWORD>(bound.count())) != WAIT_OBJECT_0) return false;
    DWORD code = 0;
    if (::GetExitCodeProcess(state.process, &code)) state.code = static_cast<int>(code);
    state.ended = true;
    return true;
}

std::optional<int> ChildProcess::exit_code() const { return state_->ended ? state_->code : std::nullopt; }

bool ChildProcess::kill() {
    State& state = *state_;
    if (state.ended) return true;
    if (state.status.socket != INVALID_SOCKET) {
        std::size_t wrote = 0;
        return state.status.write("kill\n", 5, wrote);
    }
    return state.process && ::TerminateProcess(state.process, 1) != 0;
}

bool ChildProcess::stop(std::chrono::milliseconds bound) {
    if (!state_->started()) return true;
    close_input();
    if (wait_for(bound)) return true;
    if (!kill()) return false;
    return wait_for(bound);
}

std::filesystem::path peer_program(std::string_view name) {
    const std::wstring wide = widen(name);
    if (running_under_wine()) {
        // Wine maps the Linux root to drive Z: and runs a Linux program found there natively.
        for (const wchar_t* folder : {L"Z:\\usr\\local\\bin\\", L"Z:\\usr\\bin\\", L"Z:\\bin\\"}) {
            const std::wstring candidate = folder + wide;
            if (::GetFileAttributesW(candidate.c_str()) != INVALID_FILE_ATTRIBUTES) return candidate;
        }
    } else {
        wchar_t found[MAX_PATH];
        if (::SearchPathW(nullptr, wide.c_str(), L".exe", MAX_PATH, found, nullptr) > 0) return std::wstring(found);
    }
    throw std::runtime_error("no program " + std::string(name) + " found");
}

std::filesystem::path this_program() {
    std::wstring name(MAX_PATH, L'\0');
    for (;;) {
        const DWORD got = ::GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
        if (got == 0) throw std::runtime_error("cannot name this program");
        if (got < name.size()) {
            name.resize(got);
            return name;
        }
        name.resize(name.size() * 2);
    }
}

std::string peer_path(const std::filesystem::path& path) {
    if (running_under_wine()) {
        // Wine's own conversion: the Linux file behind a Windows path (drive C: lies in the prefix).
        using ToUnix = char* (*)(const wchar_t*);
        const HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll");
        const auto to_unix = reinterpret_cast<ToUnix>(
            reinterpret_cast<void*>(kernel ? ::GetProcAddress(kernel, "wine_get_unix_file_name") : nullptr));
        if (to_unix) {
            const std::wstring absolute = std::filesystem::absolute(path).wstring();
            if (char* unix_name = to_unix(absolute.c_str())) {
                std::string out = unix_name;
                ::HeapFree(::GetProcessHeap(), 0, unix_name);
                return out;
            }
        }
    }
    return narrow(path.wstring());
}

}  // namespace upm::testing
