#pragma once
// Every text the program shows, defined once: the messages of its message boxes, the captions
// that code sets, and the HTTP engine's numbered status texts. They are written here in UTF-8 as
// they read; message() gives the code page 936 Text that every front end shows, so the windows
// and the command line say exactly the same.

#include <string_view>

#include "text/text.hpp"

namespace upm::messages {

// Settings and the game directory.
inline constexpr std::string_view account_saved = "保存成功!";
inline constexpr std::string_view save_failed = "保存失败";
inline constexpr std::string_view wrong_game_file = "请选择正确的Unturned路径";
inline constexpr std::string_view choose_a_server = "请选择一个服务器!";

// The plugin-manager file.
inline constexpr std::string_view server_key_missing = "请填写服务器秘钥";
inline constexpr std::string_view server_file_missing = "服务器配置文件不存在";
inline constexpr std::string_view server_key_saved = "保存成功！";  // a full-width mark, unlike account_saved

// The framework module's state caption.
inline constexpr std::string_view module_installed = "已安装";
inline constexpr std::string_view module_not_installed = "未安装";

// The plugin service.
inline constexpr std::string_view service_address_missing =
    "未设置插件服务地址：请在 Config/Config.ini 的 [插件服务] 中设置 地址";
inline constexpr std::string_view account_missing = "请先填写APPID和APPKEY";
inline constexpr std::string_view signing_key_invalid = "设置 插件服务/签名密钥 无效";
inline constexpr std::string_view arrangement_invalid = "设置 插件服务/签名排列 无效";
inline constexpr std::string_view signing_failed = "签名失败！";
inline constexpr std::string_view catalogue_failed = "获取插件列表失败！";
inline constexpr std::string_view membership_failed = "获取会员信息失败！";
inline constexpr std::string_view membership_none = "已到期/未开通";
inline constexpr std::string_view plugin_free = "免费";
inline constexpr std::string_view plugin_paid = "VIP";
inline constexpr std::string_view install_succeeded = "插件安装成功!";
inline constexpr std::string_view install_failed = "插件安装失败!";
inline constexpr std::string_view uninstall_succeeded = "插件卸载成功!";
inline constexpr std::string_view uninstall_failed = "插件卸载失败!";
inline constexpr std::string_view choose_a_plugin = "请选择一个插件!";
inline constexpr std::string_view plugin_id_invalid = "插件ID无效!";

// Notes shown while a window waits for the service.
inline constexpr std::string_view waiting_for_start_up = "正在获取插件列表和会员信息…";
inline constexpr std::string_view waiting_for_catalogue = "正在获取插件列表…";
inline constexpr std::string_view waiting_for_server_plugins = "正在加载插件列表…";

// The HTTP engine's failures, by number.
inline constexpr std::string_view http_client_unusable = "700 当前系统不支持WinHttp服务!";
inline constexpr std::string_view http_bad_url = "701 解析URL地址失败!";
inline constexpr std::string_view http_session = "702 创建WinHttp会话失败!";
inline constexpr std::string_view http_connection = "703 创建WinHttp连接失败!";
inline constexpr std::string_view http_request = "704 创建WinHttp请求失败!";
inline constexpr std::string_view http_timeouts = "705 设置超时时间失败!";
inline constexpr std::string_view http_credentials = "707 设置代理凭证失败!";
inline constexpr std::string_view http_cookies = "708 禁止自动设置Cookies失败!";
inline constexpr std::string_view http_redirects = "709 重定向设置失败!";
inline constexpr std::string_view http_headers = "710 设置协议头失败!";
inline constexpr std::string_view http_send = "711 发送请求失败!";
inline constexpr std::string_view http_no_response = "712 服务器未响应!";
inline constexpr std::string_view http_read = "713 读取数据失败!";

// The command line's own texts: what only a terminal needs to be told.
inline constexpr std::string_view cli_no_game_directory =
    "no game directory is set: store one with 'game-dir DIR' or pass --game-dir DIR";
inline constexpr std::string_view cli_no_servers_folder = "the game directory holds no Servers folder: ";
inline constexpr std::string_view cli_unknown_server = "unknown server: ";
inline constexpr std::string_view cli_known_servers = "known servers: ";
inline constexpr std::string_view cli_no_server_named = "name one or more servers, or pass --all-servers";
inline constexpr std::string_view cli_unknown_command = "unknown command: ";
inline constexpr std::string_view cli_known_commands = "known commands: ";
inline constexpr std::string_view cli_prompt_app_key = "APPKEY: ";
inline constexpr std::string_view cli_prompt_server_key = "server key: ";
inline constexpr std::string_view cli_input_closed =
    "nothing to read: standard input is closed or empty; nothing was written";
inline constexpr std::string_view cli_line_break =
    "refused: the value holds a line break (give exactly one line); nothing was written";
inline constexpr std::string_view cli_no_rcon =
    "not sent: this server has no RCON connection; paste the command into its console";

}  // namespace upm::messages

namespace upm::text {

// A catalogue text as the program shows it: in code page 936.
Text message(std::string_view catalogue_text);

}  // namespace upm::text
