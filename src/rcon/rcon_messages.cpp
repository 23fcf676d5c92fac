#include "rcon/rcon_messages.hpp"

#include <string>
#include <string_view>

#include "text/encoding.hpp"

namespace upm::rcon {
namespace {

// Our source files are UTF-8; program texts are code page 936.
Text gbk(std::string_view utf8) { return text::utf8_to_gbk(utf8); }

Text how_to_enable() {
    return gbk(
        "启用方法：编辑这个文件，在根元素 RocketSettings 中的 RCON 元素上设置 Enabled=\"true\"、"
        "Port（端口，默认 27115）和 Password（密码，不能含空格，也不要用默认的 changeme），例如 "
        "<RCON Enabled=\"true\" Port=\"27115\" Password=\"你的密码\" />，然后重启服务器。");
}

Text address(const RconResult& result) { return "127.0.0.1:" + std::to_string(result.port); }

Text settings_problem(RconOutcome outcome, const Text& file) {
    switch (outcome) {
    case RconOutcome::NoSettingsFile:
        return gbk("没有找到 RCON 设置文件 ") + file + gbk("（服务器装好 Rocket 并启动一次后会生成）。") +
               how_to_enable();
    case RconOutcome::SettingsUnreadable:
        return gbk("无法读取 RCON 设置文件 ") + file + gbk("，RCON 视为未启用。请确认它是普通文件并且可以读取。");
    case RconOutcome::SettingsTooLarge:
        return gbk("RCON 设置文件 ") + file + gbk(" 超过 1 MiB，没有读取，RCON 视为未启用。");
    case RconOutcome::SettingsNotXml:
        return gbk("RCON 设置文件 ") + file + gbk(" 不是有效的 XML，RCON 视为未启用。") + how_to_enable();
    case RconOutcome::NoRocketSettings:
        return gbk("RCON 设置文件 ") + file + gbk(" 的根元素不是 RocketSettings，RCON 视为未启用。") + how_to_enable();
    case RconOutcome::NoRconElement:
        return gbk("RCON 设置文件 ") + file + gbk(" 中没有 RCON 元素，RCON 未启用。") + how_to_enable();
    case RconOutcome::NotEnabled:
        return gbk("这台服务器没有启用 RCON：") + file + gbk(" 中 RCON 元素的 Enabled 不是 \"true\"。") +
               how_to_enable();
    case RconOutcome::BadPort:
        return gbk("RCON 端口无效：") + file +
               gbk(" 中 RCON 元素的 Port 必须是 1 到 65535 之间的整数，RCON 视为未启用。"
                   "请改正 Port，然后重启服务器。");
    default: return {};
    }
}

}  // namespace

Text rcon_outcome_message(const RconResult& result) {
    const Text& file = result.settings_file;
    switch (result.outcome) {
    case RconOutcome::NoSettingsFile:
    case RconOutcome::SettingsUnreadable:
    case RconOutcome::SettingsTooLarge:
    case RconOutcome::SettingsNotXml:
    case RconOutcome::NoRocketSettings:
    case RconOutcome::NoRconElement:
    case RconOutcome::NotEnabled:
    case RconOutcome::BadPort: return settings_problem(result.outcome, file);
    case RconOutcome::CommandInvalid:
        return gbk("重载指令无效（为空、含换行或控制字符，或超过 2048 字节），没有发送。");
    case RconOutcome::PasswordEmpty:
        return gbk("RCON 密码为空，永远无法登录，因此没有连接服务器。请在 ") + file +
               gbk(" 中为 RCON 元素设置 Password（不能含空格），然后重启服务器。");
    case RconOutcome::PasswordHasBlank:
        return gbk("RCON 密码含有空格（或制表符等控制字符）：Rocket 只比较登录行里密码的第一个词，"
                   "这样的密码永远无法登录，因此没有连接服务器。请在 ") +
               file + gbk(" 中把 RCON 元素的 Password 改为不含空格的密码，然后重启服务器。");
    case RconOutcome::PasswordTooLong:
        return gbk("RCON 密码过长：超过 2048 字节的登录行会被 Rocket 截断，永远无法登录，因此没有连接服务器。"
                   "请在 ") +
               file + gbk(" 中改用较短的 Password，然后重启服务器。");
    case RconOutcome::NotRunning:
        return gbk("无法连接到 ") + address(result) +
               gbk("：没有程序在这个端口监听，服务器可能没有运行。如果服务器正在运行，请确认 ") + file +
               gbk(" 中的 Port 与服务器启动时的设置一致（修改设置后需重启服务器）。");
    case RconOutcome::ConnectFailed:
        return gbk("无法连接到 ") + address(result) + gbk("（连接超时或被系统拒绝）。请确认服务器正在运行，稍后重试。");
    case RconOutcome::ClosedAtOnce:
        return address(result) + gbk(" 接受连接后立即断开了，指令没有发送。可能是 RCON 连接数已达上限"
                                     "（MaxLocalConnections / MaxGlobalConnections），请稍后重试。");
    case RconOutcome::NoGreeting:
        return address(result) +
               gbk(" 在时限内没有发来 RCON 欢迎行，密码和指令都没有发送。这个端口上的程序可能不是 Rocket RCON，"
                   "或者服务器没有响应。");
    case RconOutcome::NotRocketRcon:
        return address(result) +
               gbk(" 上的程序不是 Rocket RCON（欢迎行不以 RocketRcon 开头）。为保护密码，没有发送任何内容。请确认 ") +
               file + gbk(" 中的 Port。");
    case RconOutcome::WrongPassword:
        return gbk("RCON 登录失败：密码错误，指令没有执行。请核对 ") + file +
               gbk(" 中 RCON 元素的 Password（修改后需重启服务器才会生效）。");
    case RconOutcome::ClosedWithoutAnswer:
        return gbk("指令已发往 ") + address(result) +
               gbk("，但服务器没有回应就关闭了连接，指令可能没有执行。请查看服务器控制台。");
    case RconOutcome::NoAnswer:
        return gbk("指令已发往 ") + address(result) +
               gbk("，但服务器在时限内没有回应。服务器可能正忙，请稍后在服务器控制台确认指令是否执行。");
    case RconOutcome::Sent: return gbk("已通过 RCON（") + address(result) + gbk("）发送指令：") + result.command;
    }
    return {};
}

Text rcon_settings_message(const RconSettings& settings) {
    if (settings.enabled())
        return gbk("RCON 已启用，端口 ") + std::to_string(settings.port) + gbk("（") + settings.file + gbk("）。");
    return settings_problem(settings_outcome(settings.status), settings.file);
}

Text rcon_default_password_warning(const RconResult& result) {
    return gbk("警告：RCON 密码仍是默认的 changeme，任何知道这个默认密码的人都能控制这台服务器。请在 ") +
           result.settings_file + gbk(" 中修改 RCON 元素的 Password，然后重启服务器。");
}

Text rcon_report(const RconResult& result) {
    Text report;
    if (result.default_password) report += rcon_default_password_warning(result) + "\n";
    report += rcon_outcome_message(result);
    if (result.outcome == RconOutcome::Sent) {
        report += "\n" + gbk("服务器回应：");
        for (const auto& line : result.answer) report += "\n" + line;
        if (result.answer_cut) report += "\n" + gbk("（回应过长，只显示了开头部分。）");
    }
    return report;
}

}  // namespace upm::rcon
