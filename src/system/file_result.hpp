#pragma once
// What a file operation hands back: done, or which file it failed on and why in the system's own
// words, so a failure can say more than that it failed.

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace upm::system {

struct FileResult {
    bool ok = true;
    std::filesystem::path path;  // the file the operation failed on; empty when it went through
    std::string reason;          // "<path>: <the system's error>"; empty when it went through

    explicit operator bool() const { return ok; }

    static FileResult success() { return {}; }
    static FileResult failure(const std::filesystem::path& file, std::string_view why) {
        return {false, file, file.string() + ": " + std::string(why)};
    }
    // The error as the system words it (strerror's text for an errno value).
    static FileResult failure(const std::filesystem::path& file, const std::error_code& error) {
        return failure(file, error.message());
    }
    static FileResult failure_from_errno(const std::filesystem::path& file, int error_number) {
        return failure(file, std::error_code(error_number, std::generic_category()));
    }
};

}  // namespace upm::system
