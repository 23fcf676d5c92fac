#pragma once
// Boost.JSON and the standard library report failures (allocation, limits, a bad access) by
// throwing; a document operation gives its failure result instead, as every operation across a
// module boundary does.

#include <type_traits>
#include <utility>

namespace upm::script {

// What body() gives, or failure should it throw: failure is the failure value itself, or a
// callable that tidies up and gives it (and does not throw).
template <typename Body, typename Failure>
auto guarded(Body&& body, Failure&& failure) noexcept -> std::invoke_result_t<Body&> {
    try {
        return body();
    } catch (...) {
        if constexpr (std::is_invocable_v<Failure&>)
            return failure();
        else
            return std::forward<Failure>(failure);
    }
}

// Runs body(); should it throw, the operation ends there.
template <typename Body>
void guarded(Body&& body) noexcept {
    try {
        body();
    } catch (...) {
    }
}

}  // namespace upm::script
