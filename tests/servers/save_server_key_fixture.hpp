#pragma once
// The fixture of the SaveServerKey tests, shared by the tests that hold on every system and those
// that hold on POSIX only (one fixture class for one test suite).

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <string>
#include <string_view>

#include "temp_dir.hpp"

namespace upm::servers::save_tests {

// The file as it must be on disk, built from the three value texts exactly as given.
inline std::string file_bytes(std::string_view id, std::string_view key, std::string_view server_key) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<PluginsManager>\r\n  <appid>" + std::string(id) +
           "</appid>\r\n  <appkey>" + std::string(key) + "</appkey>\r\n  <serverKey>" + std::string(server_key) +
           "</serverKey>\r\n</PluginsManager>";
}

inline constexpr std::string_view kOld = "<PluginsManager><!-- old --><serverKey>old</serverKey></PluginsManager>\n";

class SaveServerKey : public ::testing::Test {
protected:
    upm::testing::TempDir dir_;
    std::filesystem::path file_;

    void SetUp() override { file_ = dir_.write("Servers/A/Rocket/Rocket.Velmora.Plugins.xml", kOld); }
    static std::size_t entries_in(const std::filesystem::path& folder) {
        return static_cast<std::size_t>(
            std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()));
    }
};

}  // namespace upm::servers::save_tests
