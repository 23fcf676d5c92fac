#include "system/user_secret.hpp"

#include <fcntl.h>
#include <pwd.h>
#include <sodium.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "system/base64.hpp"
#include "system/file_reading.hpp"

namespace upm::system {
namespace {

constexpr std::string_view prefix = "enc1:";
constexpr std::size_t key_bytes = crypto_secretbox_KEYBYTES;

// Wiped when it goes out of scope, so the key does not linger in freed memory.
struct SecretKey {
    std::array<unsigned char, key_bytes> bytes{};
    ~SecretKey() { sodium_memzero(bytes.data(), bytes.size()); }
};

bool sodium_ready() {
    static const bool ready = sodium_init() >= 0;
    return ready;
}

enum class KeyRead { Ok, Missing, Unusable };

// The key folder, opened so that everything below is reached through it: only one the current
// user owns serves, since its owner can put any key there. A link to such a folder is fine.
class KeyFolder {
public:
    explicit KeyFolder(const std::filesystem::path& dir)
        : fd_(dir.empty() ? -1 : ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC)) {
        struct stat st {};
        if (fd_ >= 0 && (::fstat(fd_, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())) close();
    }
    ~KeyFolder() { close(); }
    KeyFolder(const KeyFolder&) = delete;
    KeyFolder& operator=(const KeyFolder&) = delete;

    bool usable() const { return fd_ >= 0; }
    int fd() const { return fd_; }

    // Protecting makes a folder of ours that group or others may open private before it reads or
    // writes a key there; reading alone changes nothing.
    bool make_private() const {
        struct stat st {};
        if (::fstat(fd_, &st) != 0) return false;
        if ((st.st_mode & 077) == 0) return true;
        return ::fchmod(fd_, 0700) == 0 && ::fstat(fd_, &st) == 0 && (st.st_mode & 077) == 0;
    }

private:
    void close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    int fd_;
};

// Only a regular file of the current user that nobody else may read or write is our key. It is
// opened without waiting (a FIFO there would block the open) and without following a link.
KeyRead read_key(const KeyFolder& folder, const char* name, SecretKey& key) {
    const int fd = ::openat(folder.fd(), name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? KeyRead::Missing : KeyRead::Unusable;
    struct stat st {};
    KeyRead result = KeyRead::Unusable;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0 &&
        st.st_size == static_cast<off_t>(key_bytes)) {
        // A file that grew meanwhile comes back cut, and is no key of ours.
        if (auto content = read_start(fd, key_bytes)) {
            if (!content->cut && content->bytes.size() == key_bytes) {
                std::copy(content->bytes.begin(), content->bytes.end(), key.bytes.begin());
                result = KeyRead::Ok;
            }
            content->bytes.resize(content->bytes.capacity());
            sodium_memzero(content->bytes.data(), content->bytes.size());
        }
    }
    ::close(fd);
    return result;
}

// Our own folder is private; a parent that has to be made is private too, as XDG asks.
bool make_private_folder(const std::filesystem::path& dir) {
    std::error_code ec;
    const auto parent = dir.parent_path();
    if (!parent.empty() && parent != dir && !std::filesystem::is_directory(parent, ec)) {
        if (!make_private_folder(parent)) return false;
    }
    if (::mkdir(dir.c_str(), 0700) == 0) return true;
    if (errno != EEXIST) return false;
    return std::filesystem::is_directory(dir, ec);
}

bool write_new_key_file(const KeyFolder& folder, const char* temp) {
    const int fd = ::openat(folder.fd(), temp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    SecretKey key;
    randombytes_buf(key.bytes.data(), key.bytes.size());
    std::size_t done = 0;
    bool ok = true;
    while (ok && done < key_bytes) {
        const ssize_t n = ::write(fd, key.bytes.data() + done, key_bytes - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0)
            ok = false;
        else
            done += static_cast<std::size_t>(n);
    }
    if (ok) ok = ::fchmod(fd, 0600) == 0 && ::fsync(fd) == 0;
    if (::close(fd) != 0) ok = false;
    return ok;
}

// Publishes the temporary key file under its final name without ever replacing one that is
// there: two programs creating the key at once both end up with the winner's key.
bool publish_without_replacing(const KeyFolder& folder, const char* temp, const char* name) {
    if (::linkat(folder.fd(), temp, folder.fd(), name, 0) == 0 || errno == EEXIST) return true;
    if (::renameat2(folder.fd(), temp, folder.fd(), name, RENAME_NOREPLACE) == 0) return true;
    return errno == EEXIST;
}

bool obtain_key(const std::filesystem::path& file, SecretKey& key) {
    if (file.empty()) return false;
    const auto dir = file.parent_path();
    if (!make_private_folder(dir)) return false;
    const KeyFolder folder(dir);
    if (!folder.usable() || !folder.make_private()) return false;
    const std::string name = file.filename().string();
    const KeyRead first = read_key(folder, name.c_str(), key);
    if (first != KeyRead::Missing) return first == KeyRead::Ok;

    unsigned char raw[8];
    randombytes_buf(raw, sizeof raw);
    char hex[sizeof raw * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, raw, sizeof raw);
    const std::string temp = "." + name + "." + hex + ".tmp";
    const bool published =
        write_new_key_file(folder, temp.c_str()) && publish_without_replacing(folder, temp.c_str(), name.c_str());
    ::unlinkat(folder.fd(), temp.c_str(), 0);
    return published && read_key(folder, name.c_str(), key) == KeyRead::Ok;
}

}  // namespace

std::filesystem::path default_key_file() {
    std::filesystem::path base;
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && *xdg && std::filesystem::path(xdg).is_absolute()) {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        if (!home || !*home) {
            const passwd* pw = ::getpwuid(::geteuid());
            home = pw ? pw->pw_dir : nullptr;
        }
        if (!home || !*home) return {};
        base = std::filesystem::path(home) / ".config";
    }
    return base / "unturned-plugin-manager" / "appkey.key";
}

std::optional<std::string> protect_for_user(std::string_view plain, const std::filesystem::path& key_file) {
    if (!sodium_ready()) return std::nullopt;
    SecretKey key;
    if (!obtain_key(key_file, key)) return std::nullopt;
    std::vector<unsigned char> box(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size());
    randombytes_buf(box.data(), crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(box.data() + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char*>(plain.data()), plain.size(), box.data(),
                          key.bytes.data());
    return std::string(prefix) + to_base64(box.data(), box.size());
}

Unprotected unprotect_for_user(std::string_view stored, const std::filesystem::path& key_file) {
    const std::string_view view(stored);
    if (!view.starts_with(prefix)) return {Unprotected::State::not_protected, {}};
    const Unprotected failed{Unprotected::State::failed, {}};
    if (!sodium_ready()) return failed;
    const auto box = from_base64(view.substr(prefix.size()));
    if (!box || box->size() < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) return failed;
    SecretKey key;
    if (key_file.empty()) return failed;
    const KeyFolder folder(key_file.parent_path());
    if (!folder.usable() || read_key(folder, key_file.filename().c_str(), key) != KeyRead::Ok) return failed;
    const std::size_t cipher_size = box->size() - crypto_secretbox_NONCEBYTES;
    std::vector<unsigned char> plain(cipher_size - crypto_secretbox_MACBYTES);
    if (crypto_secretbox_open_easy(plain.data(), box->data() + crypto_secretbox_NONCEBYTES, cipher_size, box->data(),
                                   key.bytes.data()) != 0) {
        return failed;
    }
    std::string result(plain.begin(), plain.end());
    sodium_memzero(plain.data(), plain.size());
    if (const auto nul = result.find('\0'); nul != std::string::npos) return failed;  // never one of ours
    return {Unprotected::State::unprotected, std::move(result)};
}

}  // namespace upm::system
