// game-dir [DIR]: shows the game directory, or stores it as "选择路径" does; DIR is the folder
// that holds one of the accepted server executables.

#include <boost/json/object.hpp>

#include "app/save_reports.hpp"
#include "app/settings.hpp"
#include "cli/command.hpp"
#include "servers/game_files.hpp"
#include "text/file_tests.hpp"
#include "text/messages.hpp"

namespace upm::cli {
namespace {

class GameDirCommand : public Command {
public:
    const char* name() const override { return "game-dir"; }
    const char* description() const override {
        return "Show the game directory, or store DIR (the folder holding the server executable)";
    }
    void define(CLI::App& command) override {
        command.add_option("DIR", dir_, "The folder holding Unturned.exe, Unturned_Headless.x86_64 or Unturned.x86_64");
    }
    bool saves_settings() const override { return !dir_.empty(); }
    int execute(Session& session) override {
        if (dir_.empty()) {
            const bool set = !session.game_directory.empty();
            if (!set) session.tell(messages::cli_no_game_directory);
            print(session, session.game_directory);
            return set ? kDone : kFailed;
        }
        const std::optional<Text> directory = servers::game_directory_in(folder_text(dir_));
        if (!directory) {
            session.tell(messages::wrong_game_file);
            return kFailed;
        }
        // The directory text opens by the names it was converted from, never as raw code page 936 bytes.
        const app::SaveResult result = app::save_game_directory(session.state, text::path_from_text(*directory));
        if (result == app::SaveResult::Failed && !result.reason.empty())
            session.tell_save_failure(result.reason);
        else
            app::report_game_directory_save(result, session.ui);
        if (result != app::SaveResult::Saved) return kFailed;
        print(session, *directory);
        return kDone;
    }

private:
    static void print(Session& session, const Text& directory) {
        session.print_record({{"game_dir", utf8(directory)}});
    }

    std::string dir_;
};

}  // namespace

std::unique_ptr<Command> make_game_dir_command() { return std::make_unique<GameDirCommand>(); }

}  // namespace upm::cli
