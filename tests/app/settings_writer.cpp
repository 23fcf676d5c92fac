// A second program for the settings lock tests. "account N" or "dir N": writes that key of a
// settings file N times and reads it back after every write; the exit code counts the writes that
// were lost or failed. "hold": takes the file's lock with the system's own call, says "held" on
// standard output and keeps it until its standard input ends. The file's path comes first, as one
// UTF-8 line on standard input (exact on both systems, whatever code page the command line would
// use), so that two writers a test starts begin only once each has it.

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <string>

#include "app/settings.hpp"
#include "lock_holder.hpp"

int main(int argc, char** argv) {
    using namespace upm::app;
    if (argc < 2) return 100;
    std::string line;
    if (!std::getline(std::cin, line)) return 101;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    AppState state;
    state.settings_path = std::filesystem::path(std::u8string(line.begin(), line.end()));

    if (std::string(argv[1]) == "hold") {
        const upm::testing::LockHolder holder(settings_lock_path(state.settings_path));
        if (!holder.held()) return 102;
        std::cout << "held" << std::endl;
        while (std::getline(std::cin, line)) {
        }
        return 0;
    }
    if (argc != 3) return 100;
    const bool account = std::string(argv[1]) == "account";
    const int writes = std::stoi(argv[2]);

    // After every write its own latest value must read back, which a lost update (the other
    // process replacing the file from an older read) would break.
    int lost = 0;
    for (int i = 0; i < writes; ++i) {
        const upm::Text value = (account ? "id-" : "dir-") + std::to_string(i);
        const SaveResult result =
            account ? save_account(state, value, "key-" + std::to_string(i)) : save_game_directory(state, value);
        const StoredSettings stored = load_settings(state);
        const upm::Text& read = account ? stored.app_id : stored.game_directory;
        if (result != SaveResult::Saved || read != value) {
            if (lost == 0) std::cerr << "write " << i << ": " << (result == SaveResult::Saved ? "read back " + read : result.reason) << "\n";
            ++lost;
        }
    }
    return std::min(lost, 99);
}
