#pragma once
// Opening a file to read its start without the file being able to hang the program (a FIFO
// standing in for it) or to lead the read through a link the caller refuses.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace upm::system {

// A file open for reading, closed when it goes out of scope.
class ReadableFile {
public:
    // A descriptor on POSIX, a HANDLE on Windows.
    using Native = std::intptr_t;
    explicit ReadableFile(Native native) : native_(native) {}
    ReadableFile(ReadableFile&& other) noexcept : native_(other.native_) { other.native_ = kClosed; }
    ReadableFile& operator=(ReadableFile&&) = delete;
    ReadableFile(const ReadableFile&) = delete;
    ReadableFile& operator=(const ReadableFile&) = delete;
    ~ReadableFile();
    Native native() const { return native_; }

private:
    static constexpr Native kClosed = -1;
    Native native_;
};

struct ReadingOpen {
    bool refuse_link = false;      // a link (on Windows also a junction) at the file's own name fails the open
    bool no_link_on_path = false;  // the caller knows the path is its own real path: where one call can refuse
                                   // a link anywhere on it (openat2 on Linux), it is used
};

struct Opened {
    std::optional<ReadableFile> file;
    bool missing = false;  // nothing, because the file (or a folder on its way) is not there
    bool judged = false;   // the system refused every link on the way (ReadingOpen::no_link_on_path)
};

// Opens the file for reading without waiting.
Opened open_for_reading(const std::filesystem::path& file, ReadingOpen how = {});

struct ReadStart {
    std::vector<std::uint8_t> bytes;
    bool cut = false;      // the file holds more than the limit
    bool regular = false;  // a regular file, no FIFO, device or folder
};

// Up to limit bytes from the start of the open file; nothing when a read fails.
std::optional<ReadStart> read_start(std::intptr_t native, std::size_t limit);

}  // namespace upm::system
