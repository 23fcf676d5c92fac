#pragma once
// Windows only: a folder and a link out of its parent trading names over and over while a test
// opens the folder or saves into it, as another user's program would do to lead the program's
// writes elsewhere. Windows cannot exchange two names in one step: a thread moves the folder
// aside, the link into its name and both back (MoveFileExW), each step tried again while the
// folder is held. The link is made with CreateSymbolicLinkW.

#include <filesystem>
#include <memory>
#include <string>

namespace upm::testing {

class FolderSwap {
public:
    // Makes link (to target) beside folder and starts the trading; started() says whether it did,
    // why_not() why not.
    FolderSwap(const std::filesystem::path& folder, const std::filesystem::path& link,
               const std::filesystem::path& target);
    // Stops it.
    ~FolderSwap();
    FolderSwap(const FolderSwap&) = delete;
    FolderSwap& operator=(const FolderSwap&) = delete;

    bool started() const;
    const std::string& why_not() const;
    // Stops the trading and waits for it; the folder is back at its own name. How many times the
    // link stood in the folder's place.
    long stop();

    struct State;

private:
    std::unique_ptr<State> state_;
};

}  // namespace upm::testing
