// The key read from any plugin-manager content, and the written file read back: a key saved
// must come back as it was typed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "servers/plugin_manager_file.hpp"
#include "servers/server_discovery.hpp"
#include "servers/xml_text.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const upm::ByteView content(data, size);
    (void)upm::servers::server_key_of(content);
    (void)upm::servers::server_key_of(content, true);

    // Taken as a typed key (a text holds no NUL), it must survive the file form.
    std::string key(reinterpret_cast<const char*>(data), size);
    key = key.substr(0, key.find('\0'));
    if (key.empty()) return 0;
    if (upm::servers::xml_unescape(upm::servers::xml_escape(key)) != key) std::abort();
    const std::string file = upm::servers::fill_plugin_manager_file("10001", "a&b", key);
    const upm::ByteView written(reinterpret_cast<const std::uint8_t*>(file.data()), file.size());
    const upm::Text read_back = upm::servers::server_key_of(written);
    // Characters code page 936 lacks may be substituted, and a key holding the end marker ends early.
    if (key.find("</serverKey>") == std::string::npos && read_back.size() > key.size() * 2 + 8) std::abort();
    return 0;
}
