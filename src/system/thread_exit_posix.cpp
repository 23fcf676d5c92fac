#include "system/thread_exit.hpp"

#include <utility>
#include <vector>

namespace upm::system {
namespace {

// With native TLS the object lives until its destructor has run, so a thread_local list does.
struct ReleaseList {
    std::vector<std::pair<void (*)(void*), void*>> entries;
    ReleaseList() = default;
    ReleaseList(const ReleaseList&) = delete;
    ReleaseList& operator=(const ReleaseList&) = delete;
    ~ReleaseList() {
        while (!entries.empty()) {
            const auto [release, value] = entries.back();
            entries.pop_back();
            release(value);
        }
    }
};

}  // namespace

void release_at_thread_exit(void (*release)(void*), void* value) {
    thread_local ReleaseList list;
    list.entries.emplace_back(release, value);
}

}  // namespace upm::system
