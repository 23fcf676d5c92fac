#pragma once
// Places a user's files may lie in besides a local folder, and things that may stand where a
// file is expected, for the tests that give them to the program: a folder on another drive, a
// folder named by a share path, a file another program holds open without sharing, a pipe and
// the names of devices. Where a system has no such thing, the maker says why, for a skip.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace upm::testing {

// A new empty folder in a place of the kind, removed (with whatever was set up to reach it) at
// the object's end; path() is empty when this system has no such place here, and why_not() says
// why.
class Elsewhere {
public:
    enum class Kind {
        other_drive,      // another drive letter than the temporary folder's (POSIX: another mount)
        share,            // a share path, \\server\share\...
        share_long_form,  // the same in the form without the MAX_PATH limit, \\?\UNC\server\share\...
    };
    explicit Elsewhere(Kind kind);
    ~Elsewhere();
    Elsewhere(const Elsewhere&) = delete;
    Elsewhere& operator=(const Elsewhere&) = delete;

    const std::filesystem::path& path() const { return path_; }
    const std::string& why_not() const { return why_not_; }

private:
    std::filesystem::path path_;
    std::filesystem::path made_;  // the folder as it is removed
    std::wstring drive_;          // a drive letter this object defined, undefined at its end
    std::string why_not_;
};

// The file held open as another program would hold it, sharing nothing with anyone, until
// release() or the object's end. held() is false where the system has no such hold (POSIX has
// no share modes), and why_not() then says why.
class HeldWithoutSharing {
public:
    explicit HeldWithoutSharing(const std::filesystem::path& file);
    ~HeldWithoutSharing();
    HeldWithoutSharing(const HeldWithoutSharing&) = delete;
    HeldWithoutSharing& operator=(const HeldWithoutSharing&) = delete;

    bool held() const;
    const std::string& why_not() const { return why_not_; }
    void release();

private:
    std::intptr_t native_ = -1;
    std::string why_not_;
};

// A pipe at a path the program may be given as a file, its other end held by this object with
// nothing written: a FIFO in the folder on POSIX, a named pipe (\\.\pipe\...) on Windows.
// release() ends this object's end, so a call that waits on the pipe sees its end.
class PipeStandIn {
public:
    explicit PipeStandIn(const std::filesystem::path& folder);
    ~PipeStandIn();
    PipeStandIn(const PipeStandIn&) = delete;
    PipeStandIn& operator=(const PipeStandIn&) = delete;

    const std::filesystem::path& path() const { return path_; }
    bool made() const { return made_; }
    void release();

private:
    std::filesystem::path path_;
    std::intptr_t native_ = -1;
    bool made_ = false;
};

// Names that stand for a device in every folder (NUL, CON, COM1 on Windows); none on POSIX.
std::vector<std::string> device_names();

}  // namespace upm::testing
