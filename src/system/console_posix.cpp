#include "system/console.hpp"

#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>

namespace upm::system {
namespace {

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

}  // namespace

bool standard_input_is_terminal() { return ::isatty(STDIN_FILENO) == 1; }

std::optional<std::string> read_terminal_line_unechoed(std::string_view prompt, std::size_t max) {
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
    while (line.size() < max && read_byte(c)) {
        any = true;
        if (c == '\n') break;
        line += c;
    }
    if (can_hide) {
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_saved_terminal);
        g_echo_off = 0;
        handle_signals(false);
    }
    if (!any) return std::nullopt;
    return line;
}

long read_input(char* buffer, std::size_t size) {
    for (;;) {
        const ssize_t got = ::read(STDIN_FILENO, buffer, size);
        if (got < 0 && errno == EINTR) continue;
        return static_cast<long>(got);
    }
}

void use_utf8_output() {}

std::vector<std::string> utf8_arguments(int argc, char** argv) { return {argv, argv + argc}; }

}  // namespace upm::system
