#include "system/console.hpp"

#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <cstdio>

#include "system/windows_text.hpp"

namespace upm::system {
namespace {

// The console's input mode before echo went off, given back by the Ctrl-C handler too (it runs
// on a thread of its own while the read waits).
DWORD g_saved_mode = 0;
volatile LONG g_echo_off = 0;

BOOL WINAPI restore_console(DWORD) {
    if (::InterlockedCompareExchange(&g_echo_off, 0, 1) == 1)
        ::SetConsoleMode(::GetStdHandle(STD_INPUT_HANDLE), g_saved_mode);
    return FALSE;  // the program ends as it would have
}

}  // namespace

bool standard_input_is_terminal() {
    DWORD mode = 0;
    return ::GetConsoleMode(::GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
}

// Read as UTF-16 (ReadConsoleW), so a key with characters the code page lacks arrives whole.
std::optional<std::string> read_terminal_line_unechoed(std::string_view prompt, std::size_t max) {
    std::fwrite(prompt.data(), 1, prompt.size(), stderr);
    std::fflush(stderr);
    const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
    const bool can_hide = ::GetConsoleMode(input, &g_saved_mode) != 0;
    if (can_hide) {
        ::SetConsoleCtrlHandler(restore_console, TRUE);
        g_echo_off = 1;
        ::SetConsoleMode(input, (g_saved_mode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT)) | ENABLE_LINE_INPUT |
                                    ENABLE_PROCESSED_INPUT);
    }
    std::wstring wide;
    bool any = false;
    bool ended = false;
    while (!ended && windows::to_utf8(wide).size() < max) {
        wchar_t chunk[256];
        DWORD got = 0;
        if (!::ReadConsoleW(input, chunk, 256, &got, nullptr) || got == 0) break;
        any = true;
        for (DWORD i = 0; i < got; ++i) {
            if (chunk[i] == L'\n') {
                ended = true;
                break;
            }
            wide += chunk[i];
        }
    }
    if (can_hide) {
        restore_console(0);
        ::SetConsoleCtrlHandler(restore_console, FALSE);
        // The line break the user typed was not shown either.
        std::fputc('\n', stderr);
    }
    if (!any) return std::nullopt;
    std::string line = windows::to_utf8(wide);
    if (line.size() > max) line.resize(max);
    ::SecureZeroMemory(wide.data(), wide.size() * sizeof(wchar_t));
    return line;
}

long read_input(char* buffer, std::size_t size) {
    DWORD got = 0;
    if (!::ReadFile(::GetStdHandle(STD_INPUT_HANDLE), buffer, static_cast<DWORD>(std::min<std::size_t>(size, 1 << 30)),
                    &got, nullptr))
        return ::GetLastError() == ERROR_BROKEN_PIPE ? 0 : -1;
    return static_cast<long>(got);
}

// The bytes go out as the program writes them, line ends included (LF, as on Linux): the CRT's
// text mode would make every LF a CR LF, and --json documents and tables read by scripts would
// differ between the systems.
void use_utf8_output() {
    ::SetConsoleOutputCP(CP_UTF8);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
}

std::vector<std::string> utf8_arguments(int argc, char** argv) {
    int count = 0;
    LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (!wide) return {argv, argv + argc};
    std::vector<std::string> arguments;
    for (int i = 0; i < count; ++i) arguments.push_back(windows::to_utf8(wide[i]));
    ::LocalFree(wide);
    return arguments;
}

}  // namespace upm::system
