#include "cli/secret_input.hpp"

#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <string>

#include "cli/terminal.hpp"

namespace upm::cli {
namespace {

// Far more than any key; a larger input is not one line of a key.
constexpr std::size_t kMaxInput = 64 * 1024;

// The terminal's settings before and while echo is off, so that a signal gives them back.
struct termios g_saved_terminal;
struct termios g_quiet_terminal;
volatile std::sig_atomic_t g_echo_off = 0;

// The signals that end the program: Ctrl-C, Ctrl-\ (which would otherwise also leave echo off), kill,
// a closed terminal.
constexpr int kEndingSignals[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP};

extern "C" void restore_terminal_and_die(int signal_number) {
    if (g_echo_off) ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_saved_terminal);
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

// Echo back on while stopped (the shell and what runs meanwhile get the terminal as it was),
// off again when continued; the read goes on with what was typed before (TCSANOW flushes nothing).
extern "C" void restore_terminal_and_stop(int) {
    const int saved_errno = errno;
    if (g_echo_off) ::tcsetattr(STDIN_FILENO, TCSANOW, &g_saved_terminal);
    std::signal(SIGTSTP, SIG_DFL);
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    // Blocked while its handler runs: let the stop through, then block it again until the return.
    ::sigprocmask(SIG_UNBLOCK, &stop, nullptr);
    std::raise(SIGTSTP);
    ::sigprocmask(SIG_BLOCK, &stop, nullptr);
    std::signal(SIGTSTP, restore_terminal_and_stop);
    if (g_echo_off) ::tcsetattr(STDIN_FILENO, TCSANOW, &g_quiet_terminal);
    errno = saved_errno;
}

void handle_signals(bool echo_off) {
    for (const int signal_number : kEndingSignals) std::signal(signal_number, echo_off ? restore_terminal_and_die : SIG_DFL);
    std::signal(SIGTSTP, echo_off ? restore_terminal_and_stop : SIG_DFL);
}

bool read_byte(char& c) {
    for (;;) {
        const ssize_t got = ::read(STDIN_FILENO, &c, 1);
        if (got == 1) return true;
        if (got < 0 && errno == EINTR) continue;
        return false;
    }
}

SecretInput from_line(std::string line, bool more_after_line) {
    if (line.ends_with('\n')) line.pop_back();
    if (line.ends_with('\r')) line.pop_back();
    if (more_after_line || line.find_first_of("\r\n") != std::string::npos) return {SecretStatus::LineBreak, {}};
    return {SecretStatus::Read, from_utf8(line)};
}

SecretInput read_from_terminal(std::string_view prompt) {
    std::fwrite(prompt.data(), 1, prompt.size(), stderr);
    std::fflush(stderr);
    const bool can_hide = ::tcgetattr(STDIN_FILENO, &g_saved_terminal) == 0;
    if (can_hide) {
        g_quiet_terminal = g_saved_terminal;
        g_quiet_terminal.c_lflag &= static_cast<tcflag_t>(~ECHO);
        g_quiet_terminal.c_lflag |= ECHONL;
        handle_signals(true);
        g_echo_off = 1;
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_quiet_terminal);
    }
    std::string line;
    char c;
    bool any = false;
    while (line.size() < kMaxInput && read_byte(c)) {
        any = true;
        if (c == '\n') break;
        line += c;
    }
    if (can_hide) {
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_saved_terminal);
        g_echo_off = 0;
        handle_signals(false);
    }
    if (!any) return {SecretStatus::Closed, {}};
    return from_line(std::move(line), false);
}

}  // namespace

SecretInput read_secret(std::string_view prompt_utf8) {
    if (::isatty(STDIN_FILENO) == 1) return read_from_terminal(prompt_utf8);
    std::string input;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        input.append(buffer, static_cast<std::size_t>(got));
        if (input.size() > kMaxInput) return {SecretStatus::LineBreak, {}};
    }
    if (input.empty()) return {SecretStatus::Closed, {}};
    const auto first_break = input.find('\n');
    const bool more = first_break != std::string::npos && first_break + 1 < input.size();
    return from_line(std::move(input), more);
}

}  // namespace upm::cli
