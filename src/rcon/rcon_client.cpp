#include "rcon/rcon_client.hpp"

#include <algorithm>
#include <string>
#include <string_view>

#include "system/socket_owner.hpp"
#include "system/tcp_socket.hpp"
#include "system/user_identity.hpp"
#include "text/encoding.hpp"

namespace upm::rcon {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// How long window events may wait while the client waits on the socket.
constexpr milliseconds kEventLatency{10};

constexpr std::string_view kBannerStart = "RocketRcon";
// Login refusals of the framework's listener and of the compatible one, and the answer to a
// command that arrives before a successful login.
constexpr std::string_view kRefusals[] = {"Error: Invalid password!", "Authentication failed.",
                                          "Error: You have not logged in yet!"};
// The compatible listener confirms a login; the framework's own stays silent.
constexpr std::string_view kLoggedIn = "Logged in.";
// Lines go out ending in LF alone: the listener ends a line at CR or LF, so CR LF would add
// an empty line, and lines before the login are counted.
constexpr std::string_view kLineEnd = "\n";

using Socket = system::TcpSocket;
using Io = system::TcpSocket::Io;

enum class Wait { Ready, TimedOut, Failed };

// Waits in short slices until deadline, letting window events run between them. Errors and
// hang-ups count as ready: the call that follows reports them.
Wait wait_for(const Socket& socket, bool for_writing, Clock::time_point deadline, UserInterface& ui) {
    for (;;) {
        const auto now = Clock::now();
        if (now >= deadline) return Wait::TimedOut;
        const auto left = std::chrono::ceil<milliseconds>(deadline - now);
        const auto ready = socket.wait(for_writing, std::min(left, kEventLatency));
        if (ready == Socket::Ready::failed) return Wait::Failed;
        if (ready == Socket::Ready::ready) return Wait::Ready;
        ui.process_events();
    }
}

constexpr bool kReading = false;
constexpr bool kWriting = true;

enum class Connect { Connected, Refused, Failed };

Connect connect_loopback(Socket& socket, std::uint16_t port, Clock::time_point deadline, UserInterface& ui) {
    if (!socket.valid()) return Connect::Failed;
    auto outcome = socket.start_connect_loopback(port);
    if (outcome == Socket::Connect::in_progress) {
        if (wait_for(socket, kWriting, deadline, ui) != Wait::Ready) return Connect::Failed;
        outcome = socket.connect_outcome();
    }
    if (outcome == Socket::Connect::connected) return Connect::Connected;
    return outcome == Socket::Connect::refused ? Connect::Refused : Connect::Failed;
}

bool send_all(const Socket& socket, std::string_view data, Clock::time_point deadline, UserInterface& ui) {
    while (!data.empty()) {
        const auto sent = socket.send(data);
        if (sent.status == Io::done) {
            data.remove_prefix(sent.bytes);
        } else if (sent.status == Io::would_block) {
            if (wait_for(socket, kWriting, deadline, ui) != Wait::Ready) return false;
        } else if (sent.status != Io::interrupted) {
            return false;
        }
    }
    return true;
}

// Reads what is there into the reader. False when the listener closed (or reset) the connection.
bool receive(const Socket& socket, RconLineReader& reader, std::size_t& received, std::size_t limit) {
    char buffer[4096];
    for (;;) {
        const std::size_t room = std::min(sizeof buffer, limit - std::min(received, limit) + 1);
        const auto got = socket.receive(buffer, room);
        if (got.status == Io::done) {
            received += got.bytes;
            reader.feed(std::string_view(buffer, got.bytes));
            if (received > limit) return true;
            continue;
        }
        if (got.status == Io::interrupted) continue;
        if (got.status == Io::would_block) return true;
        reader.finish();
        return false;
    }
}

bool is_refusal(std::string_view line) {
    return std::find(std::begin(kRefusals), std::end(kRefusals), line) != std::end(kRefusals);
}

bool has_control_byte(std::string_view bytes) {
    return std::any_of(bytes.begin(), bytes.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return b < 0x20 || b == 0x7F;
    });
}

// A listener that may have the password: one of the user's own, one of root's (the server may
// run as root, and root could read the file anyway), or one of the settings file's owner (the
// server's user, whose password it is).
bool may_have_password(const system::UserId& listener, const RconSettings& settings) {
    return listener == system::current_user() || system::is_superuser(listener) ||
           (settings.owner && listener == *settings.owner);
}

// "quit", then the listener's close, read to its end so our close resets nothing still in flight.
void say_goodbye(const Socket& socket, const RconOptions& options, UserInterface& ui) {
    const auto deadline = Clock::now() + options.close_timeout;
    if (!send_all(socket, std::string("quit") + std::string(kLineEnd), deadline, ui)) return;
    socket.shutdown_sending();
    char buffer[4096];
    while (wait_for(socket, kReading, deadline, ui) == Wait::Ready) {
        Socket::Transfer got{};
        do got = socket.receive(buffer, sizeof buffer);
        while (got.status == Io::done || got.status == Io::interrupted);
        if (got.status != Io::would_block) return;
    }
}

}  // namespace

RconOutcome settings_outcome(SettingsStatus status) {
    switch (status) {
    case SettingsStatus::Enabled: return RconOutcome::Sent;
    case SettingsStatus::NoFile: return RconOutcome::NoSettingsFile;
    case SettingsStatus::Unreadable: return RconOutcome::SettingsUnreadable;
    case SettingsStatus::TooLarge: return RconOutcome::SettingsTooLarge;
    case SettingsStatus::NotXml: return RconOutcome::SettingsNotXml;
    case SettingsStatus::NoRocketSettings: return RconOutcome::NoRocketSettings;
    case SettingsStatus::NoRconElement: return RconOutcome::NoRconElement;
    case SettingsStatus::NotEnabled: return RconOutcome::NotEnabled;
    case SettingsStatus::BadPort: return RconOutcome::BadPort;
    }
    return RconOutcome::NotEnabled;
}

RconResult send_rcon_command(const RconSettings& settings, const Text& command, UserInterface& ui,
                             const RconOptions& options) {
    RconResult result;
    result.port = settings.port;
    result.settings_file = settings.file;
    result.command = command;
    if (!settings.enabled()) {
        result.outcome = settings_outcome(settings.status);
        return result;
    }
    result.default_password = settings.password == kDefaultRconPassword;

    const std::string command_line = text::gbk_to_utf8(command);
    const std::string& password = settings.password;
    if (command.empty() || command_line.empty() || has_control_byte(command_line) ||
        command_line.size() > kRconMaxLineBytes) {
        result.outcome = RconOutcome::CommandInvalid;
        return result;
    }
    if (password.empty()) {
        result.outcome = RconOutcome::PasswordEmpty;
        return result;
    }
    if (password.find(' ') != std::string::npos || has_control_byte(password)) {
        result.outcome = RconOutcome::PasswordHasBlank;
        return result;
    }
    const std::string login = "login " + password;
    if (login.size() > kRconMaxLineBytes) {
        result.outcome = RconOutcome::PasswordTooLong;
        return result;
    }

    const auto start = Clock::now();
    const auto overall = start + options.overall_timeout;
    Socket socket;
    switch (connect_loopback(socket, settings.port, std::min(overall, start + options.connect_timeout), ui)) {
    case Connect::Connected: break;
    case Connect::Refused: result.outcome = RconOutcome::NotRunning; return result;
    case Connect::Failed: result.outcome = RconOutcome::ConnectFailed; return result;
    }

    RconLineReader reader(options.max_line_bytes);
    std::size_t received = 0;
    bool open = true;
    const auto greeting_deadline = std::min(overall, Clock::now() + options.greeting_timeout);
    while (open && !reader.has_line() && received <= options.max_received_bytes) {
        if (wait_for(socket, kReading, greeting_deadline, ui) != Wait::Ready) break;
        open = receive(socket, reader, received, options.max_received_bytes);
    }
    if (!reader.has_line()) {
        if (received > options.max_received_bytes)
            result.outcome = RconOutcome::NotRocketRcon;
        else
            result.outcome = open ? RconOutcome::NoGreeting : RconOutcome::ClosedAtOnce;
        return result;
    }
    const std::string banner = reader.take_line();
    result.banner = display_line(banner);
    if (!banner.starts_with(kBannerStart)) {
        result.outcome = RconOutcome::NotRocketRcon;
        return result;
    }
    // Asked after the banner: by then the listener has taken the connection, so the kernel knows
    // it by its two ends. Nothing at all goes to a listener that fails this.
    const auto listener = system::peer_socket_owner(socket.native());
    if (!listener) {
        result.outcome = RconOutcome::ListenerOwnerUnknown;
        return result;
    }
    if (!may_have_password(*listener, settings)) {
        result.outcome = RconOutcome::ForeignListener;
        result.listener_owner = listener->value;
        return result;
    }

    // The framework's listener answers a good login with nothing at all, so the command follows
    // at once; after a refused login it is never run.
    // A failed send is not the end: what the listener said before it closed is still to be read.
    const std::string request = login + std::string(kLineEnd) + command_line + std::string(kLineEnd);
    send_all(socket, request, overall, ui);

    bool refused = false;
    bool answering = false;  // a line of the answer (or the start of one) has come
    auto last_data = Clock::now();
    const auto first_deadline = std::min(overall, last_data + options.answer_timeout);
    for (;;) {
        while (reader.has_line() && !refused) {
            const std::string line = reader.take_line();
            if (is_refusal(line)) {
                refused = true;
            } else if (answering || line != kLoggedIn) {
                answering = true;
                result.answer.push_back(display_line(line));
            }
        }
        if (refused || !open) break;
        if (received > options.max_received_bytes) {
            result.answer_cut = true;
            break;
        }
        answering = answering || reader.partial();
        const auto deadline = answering ? std::min(overall, last_data + options.quiet_period) : first_deadline;
        const Wait wait = wait_for(socket, kReading, deadline, ui);
        if (wait == Wait::Failed) break;
        if (wait == Wait::TimedOut) {
            // Still talking when the overall time ran out: what came is only the start.
            if (answering && last_data + options.quiet_period > overall) result.answer_cut = true;
            if (reader.partial()) {
                reader.finish();
                continue;  // the unterminated line joins the answer, then the loop ends below
            }
            break;
        }
        open = receive(socket, reader, received, options.max_received_bytes);
        last_data = Clock::now();
    }
    if (reader.partial() && !refused) {
        reader.finish();
        while (reader.has_line()) result.answer.push_back(display_line(reader.take_line()));
    }
    result.answer_cut = result.answer_cut || reader.cut();

    if (refused) {
        result.answer.clear();
        result.outcome = RconOutcome::WrongPassword;
        return result;
    }
    if (open) say_goodbye(socket, options, ui);
    if (!result.answer.empty())
        result.outcome = RconOutcome::Sent;
    else
        result.outcome = open ? RconOutcome::NoAnswer : RconOutcome::ClosedWithoutAnswer;
    return result;
}

RconResult send_rcon_command(const std::filesystem::path& server_folder, const Text& command, UserInterface& ui,
                             const RconOptions& options) {
    return send_rcon_command(read_rcon_settings(server_folder), command, ui, options);
}

}  // namespace upm::rcon
