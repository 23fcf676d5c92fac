#pragma once
// Permission checks mean nothing to root: run a piece of a test as the unprivileged user
// "nobody" in a child process and bring its result back as bytes.

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace upm::testing {

inline constexpr uid_t kNobody = 65534;

// The function's result, or nothing when the child could not drop its privileges or died.
inline std::optional<std::string> run_as_nobody(const std::function<std::string()>& work) {
    int pipe_ends[2];
    if (::pipe(pipe_ends) != 0) return std::nullopt;
    const pid_t child = ::fork();
    if (child < 0) return std::nullopt;
    if (child == 0) {
        ::close(pipe_ends[0]);
        if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(2);
        const std::string result = work();
        const char* data = result.data();
        std::size_t left = result.size();
        while (left > 0) {
            const ssize_t n = ::write(pipe_ends[1], data, left);
            if (n <= 0) ::_exit(3);
            data += n;
            left -= static_cast<std::size_t>(n);
        }
        ::_exit(0);
    }
    ::close(pipe_ends[1]);
    std::string result;
    char buffer[4096];
    for (ssize_t n; (n = ::read(pipe_ends[0], buffer, sizeof buffer)) > 0;)
        result.append(buffer, static_cast<std::size_t>(n));
    ::close(pipe_ends[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return result;
}

// Lets "nobody" reach and change everything under the folder (the test's temporary folder).
inline void hand_to_nobody(const std::filesystem::path& root) {
    std::error_code ec;
    if (::chown(root.c_str(), kNobody, kNobody) != 0) return;
    for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        if (::lchown(it->path().c_str(), kNobody, kNobody) != 0) return;
}

}  // namespace upm::testing

namespace upm::testing {

// The work as an ordinary user: in this process when it is one, else as "nobody" over a tree
// handed to it first.
inline std::optional<std::string> run_unprivileged(const std::filesystem::path& tree,
                                                   const std::function<std::string()>& work) {
    if (::geteuid() != 0) return work();
    hand_to_nobody(tree);
    return run_as_nobody(work);
}

}  // namespace upm::testing
