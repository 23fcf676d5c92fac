#include "servers/module_status.hpp"

#include <cstddef>

#include "script/json_document.hpp"
#include "servers/fixed_names.hpp"
#include "text/encoding.hpp"
#include "text/file_read.hpp"
#include "text/file_tests.hpp"
#include "text/messages.hpp"

namespace upm::servers {
namespace {

// A module description is a few hundred bytes; a larger file is not read at all.
constexpr std::size_t kDescriptionReadLimit = 16 * 1024 * 1024;

Text description_version(const std::filesystem::path& file) {
    const auto content = text::read_file_start(file, kDescriptionReadLimit);
    if (!content || content->cut) return {};
    script::JsonDocument document;
    document.parse(text::utf8_to_gbk(ByteView(content->bytes)));  // the result is not consulted
    return document.get_text("Version");
}

}  // namespace

ModuleCaptions module_captions(const Text& game_directory) {
    return module_captions_in(text::path_from_text(game_directory));
}

ModuleCaptions module_captions_in(const std::filesystem::path& game_directory) {
    // The fixed part begins with a separator of its own; a doubled one reads as one, and an empty
    // game directory names the root, as the joined text does.
    std::filesystem::path::string_type folder = game_directory.native();
    folder += std::filesystem::path::preferred_separator;  // kSeparator, as the native path holds it
    const auto module_folder = find_path(std::filesystem::path(folder), {kModulesFolder, kModuleFolder});
    const bool installed = text::file_exists(find_named(module_folder, kModuleLibrary)) &&
                           text::file_exists(find_named(module_folder, kModuleDescription));
    if (!installed) return {text::message(messages::module_not_installed), std::nullopt};
    return {text::message(messages::module_installed),
            description_version(find_named(module_folder, kModuleDescription))};
}

}  // namespace upm::servers
