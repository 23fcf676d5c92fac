#include "folder_swap.hpp"

#include <windows.h>

#include <atomic>
#include <thread>

#include "links.hpp"

namespace upm::testing {
namespace {

namespace fs = std::filesystem;

bool move(const fs::path& from, const fs::path& to) { return ::MoveFileExW(from.c_str(), to.c_str(), 0) != 0; }

}  // namespace

struct FolderSwap::State {
    std::string why;
    std::thread swapper;
    std::atomic<bool> done{false};
    std::atomic<long> swaps{0};
};

FolderSwap::FolderSwap(const fs::path& folder, const fs::path& link, const fs::path& target)
    : state_(std::make_unique<State>()) {
    // Tried under Wine with a link made and names exchanged from the Linux side (renameat2 in a
    // Linux-side Python): Wine follows a Linux link even with FILE_FLAG_OPEN_REPARSE_POINT, and
    // wineserver works out an open handle's path again from its name after the open (realpath),
    // so a name swapped in between gives the handle of one folder and the path of another.
    if (running_under_wine()) {
        state_->why =
            "a Windows program under Wine cannot make a link (CreateSymbolicLinkW makes none though it says it did, "
            "FSCTL_SET_REPARSE_POINT is not supported), and Wine names an open handle's path by resolving its name "
            "again after the open, so no path check can hold there against a swap";
        return;
    }
    std::error_code made;
    testing::create_directory_symlink(target, link, made);
    if (made) {
        state_->why = "this system cannot make a symbolic link here: " + made.message();
        return;
    }
    const fs::path aside = folder.parent_path() / (folder.filename().native() + L".aside");
    state_->swapper = std::thread([state = state_.get(), folder, link, aside] {
        while (!state->done.load()) {
            // Refused while an open holds the folder: tried again.
            if (!move(folder, aside)) continue;
            while (!move(link, folder)) {
            }
            ++state->swaps;
            while (!move(folder, link)) {
            }
            while (!move(aside, folder)) {
            }
        }
    });
}

FolderSwap::~FolderSwap() { stop(); }

bool FolderSwap::started() const { return state_->swapper.joinable(); }
const std::string& FolderSwap::why_not() const { return state_->why; }

long FolderSwap::stop() {
    if (state_->swapper.joinable()) {
        state_->done = true;
        state_->swapper.join();
    }
    return state_->swaps.load();
}

}  // namespace upm::testing
