// The least a server listing must do, for bench_cli to measure the command line against: list the
// folders under Servers, read each one's plugin-manager file and print name, path and key.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    std::string out;
    for (const auto& entry : std::filesystem::directory_iterator(argv[1])) {
        if (!entry.is_directory()) continue;
        std::ifstream file(entry.path() / "Rocket" / "Rocket.Velmora.Plugins.xml", std::ios::binary);
        const std::string content{std::istreambuf_iterator<char>(file), {}};
        const auto start = content.find("<serverKey>");
        const auto end = start == std::string::npos ? start : content.find("</serverKey>", start);
        const std::string key = end == std::string::npos ? "" : content.substr(start + 11, end - start - 11);
        out += entry.path().filename().string() + "  " + entry.path().string() + "  " + key + "\n";
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
}
