#include "system/thread_exit.hpp"

#include <windows.h>

#include <utility>
#include <vector>

namespace upm::system {
namespace {

using ReleaseList = std::vector<std::pair<void (*)(void*), void*>>;

// A fiber-local slot's callback runs as the thread ends, whichever way the thread was started,
// and its value is held by the system rather than in emulated TLS.
void WINAPI release_all(void* data) {
    auto* list = static_cast<ReleaseList*>(data);
    if (!list) return;
    while (!list->empty()) {
        const auto [release, value] = list->back();
        list->pop_back();
        release(value);
    }
    delete list;
}

DWORD release_slot() {
    static const DWORD slot = FlsAlloc(release_all);
    return slot;
}

}  // namespace

void release_at_thread_exit(void (*release)(void*), void* value) {
    const DWORD slot = release_slot();
    if (slot == FLS_OUT_OF_INDEXES) return;  // kept until the process ends
    auto* list = static_cast<ReleaseList*>(FlsGetValue(slot));
    if (!list) {
        list = new ReleaseList;
        if (!FlsSetValue(slot, list)) {
            delete list;
            return;
        }
    }
    list->emplace_back(release, value);
}

}  // namespace upm::system
