#include "text/atomic_file.hpp"

#include <optional>
#include <system_error>

#include "system/confined_folder.hpp"
#include "system/file_replace.hpp"

namespace upm::text {
namespace {

// The file the bytes go to: a symlink's target. Empty when a link cannot be followed and the
// target may not be created in its place.
std::filesystem::path resolved(const std::filesystem::path& target, bool create_missing) {
    std::error_code ec;
    if (!std::filesystem::is_symlink(target, ec)) return target;
    auto file = std::filesystem::canonical(target, ec);
    if (!ec) return file;
    // A dangling link is replaced by the new file where missing files may be made.
    return create_missing ? target : std::filesystem::path();
}

}  // namespace

system::FileResult write_file_atomically(const std::filesystem::path& target, std::string_view bytes,
                                         const AtomicWriteOptions& options) {
    const auto failed = [&](const std::filesystem::path& file, std::errc error) {
        return system::FileResult::failure(file, std::make_error_code(error));
    };
    std::error_code ec;
    if (options.refuse_link && std::filesystem::is_symlink(target, ec)) return failed(target, std::errc::too_many_symbolic_link_levels);
    const std::filesystem::path file = options.refuse_link ? target : resolved(target, options.create_missing);
    if (file.empty()) return failed(target, std::errc::no_such_file_or_directory);  // a dangling link that may not be replaced
    if (!file.has_filename()) return failed(target, std::errc::is_a_directory);
    const std::filesystem::path folder_path = file.has_parent_path() ? file.parent_path() : ".";

    // With a folder to stay in, the target's folder is opened from it with no link followed on
    // the way, so a folder swapped for a link after it was judged cannot take the bytes out.
    std::error_code opened;
    const std::optional<system::FolderHandle> folder_handle =
        options.confined_to.empty() ? system::open_folder(folder_path, opened)
                                    : system::open_folder_inside(options.confined_to, folder_path, opened);
    if (!folder_handle) {
        if (opened == system::outside_error())
            return system::FileResult::failure(file, "lies outside " + options.confined_to.string());
        return system::FileResult::failure(folder_path, opened);
    }
    return system::replace_in_folder(*folder_handle, folder_path, file, bytes,
                                     {.create_missing = options.create_missing,
                                      .require_write_bit = options.require_write_bit,
                                      .owner_folder = options.owner_folder,
                                      .most_open_mode = options.most_open_mode,
                                      .refuse_link = options.refuse_link});
}

}  // namespace upm::text
