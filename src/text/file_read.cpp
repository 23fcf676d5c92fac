#include "text/file_read.hpp"

#include "system/file_reading.hpp"

namespace upm::text {

std::optional<FileStart> read_file_start(const std::filesystem::path& file, std::size_t limit, bool* missing,
                                         AtLink link, const RealFolder* inside) {
    // Within a folder, a path with no link on it is its own real path: when the system can open
    // it refusing every link, its name alone says whether it lies inside, and only a path with a
    // link on it pays for asking where the open file is. Lists of thousands of servers are read
    // through here.
    const system::Opened opened = system::open_for_reading(
        file, {.refuse_link = link == AtLink::refuse, .no_link_on_path = inside && inside->holds_linkless(file)});
    if (missing) *missing = opened.missing;
    if (!opened.file) return std::nullopt;
    if (inside && !opened.judged && !inside->holds_open_file(opened.file->native(), file)) return std::nullopt;
    return read_open_file_start(opened.file->native(), limit);
}

std::optional<FileStart> read_open_file_start(std::intptr_t native, std::size_t limit) {
    auto start = system::read_start(native, limit);
    if (!start) return std::nullopt;
    return FileStart{std::move(start->bytes), start->cut, start->regular};
}

}  // namespace upm::text
