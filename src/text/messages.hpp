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
// Why the settings file could not be used, after its name and "："; the system's own words
// stand there instead where it gives any.
inline constexpr std::string_view settings_not_text = "既不是 UTF-8 文本，也不是 GBK（代码页 936）文本，没有读取也没有改动";
inline constexpr std::string_view settings_not_read = "无法完整读取";
inline constexpr std::string_view settings_not_written = "无法写入";

// The plugin-manager file.
inline constexpr std::string_view server_key_missing = "请填写服务器秘钥";
inline constexpr std::string_view server_file_missing = "服务器配置文件不存在";
inline constexpr std::string_view server_key_saved = "保存成功！";  // a full-width mark, unlike account_saved
// After a save that someone beyond the user and the server folder's owner may read: the file,
// then who (the system's words), between the three.
inline constexpr std::string_view server_key_readable = "注意：服务器配置文件 ";
inline constexpr std::string_view server_key_readable_by =
    " 以明文保存 APPKEY，除你和服务器文件夹的所有者外，这些用户也能读取它：";
inline constexpr std::string_view server_key_readable_end = "。";

// The framework module's state caption.
inline constexpr std::string_view module_installed = "已安装";
inline constexpr std::string_view module_not_installed = "未安装";

// The plugin service.
inline constexpr std::string_view service_address_missing = "未设置插件服务地址：请在 ";  // then the settings file
inline constexpr std::string_view service_address_missing_end = " 的 [插件服务] 中设置 地址";
// A settings file the user does not alone control is not used at all: named between the two.
inline constexpr std::string_view settings_not_used = "未使用设置文件 ";
inline constexpr std::string_view settings_not_used_end =
    "：它、它所在的文件夹或指向它的链接属于其他用户，或者其他用户可以写入。为保护账户，"
    "没有调用插件服务，也不会保存到这个文件。";
inline constexpr std::string_view account_missing = "请先填写APPID和APPKEY";
inline constexpr std::string_view app_key_lost =
    "保存的APPKEY无法解密（它是由另一个用户或另一台电脑加密保存的），不会被使用：请重新填写APPKEY并保存配置";
inline constexpr std::string_view signing_key_invalid = "设置 插件服务/签名密钥 无效";
inline constexpr std::string_view arrangement_invalid = "设置 插件服务/签名排列 无效";
inline constexpr std::string_view signing_failed = "签名失败！";
inline constexpr std::string_view catalogue_failed = "获取插件列表失败！";
inline constexpr std::string_view membership_failed = "获取会员信息失败！";
inline constexpr std::string_view membership_none = "已到期/未开通";
inline constexpr std::string_view plugin_free = "免费";
inline constexpr std::string_view plugin_paid = "VIP";
inline constexpr std::string_view plugin_enabled = "是";  // a server's plugin that is on, as the service writes it
inline constexpr std::string_view install_succeeded = "插件安装成功!";
inline constexpr std::string_view install_failed = "插件安装失败!";
inline constexpr std::string_view uninstall_succeeded = "插件卸载成功!";
inline constexpr std::string_view uninstall_failed = "插件卸载失败!";
inline constexpr std::string_view choose_a_plugin = "请选择一个插件!";
inline constexpr std::string_view plugin_id_invalid = "插件ID无效!";

// One plugin set on many servers: plans and their apply. A text before a name has no suffix,
// the text after it ends in _end.
inline constexpr std::string_view plan_in_line = "插件已一致，无需更改";
inline constexpr std::string_view plan_like_without_key = "作为模板的服务器没有秘钥，没有发送任何请求：";
inline constexpr std::string_view plan_like_list_failed = "没有得到模板服务器的插件列表，没有计划任何更改：";
inline constexpr std::string_view plan_file_unreadable = "无法读取插件清单文件（不存在、不是普通文件或超过 1 MiB）：";
inline constexpr std::string_view plan_file_bad_id = "插件清单中的插件ID无效（不是一个不含空格和控制字符的词）：";
inline constexpr std::string_view plan_file_duplicate = "插件清单中的插件ID重复：";
inline constexpr std::string_view plan_file_empty = "插件清单中没有插件ID：";
inline constexpr std::string_view plan_file_at = "（";  // after the id; then the file
inline constexpr std::string_view plan_file_line = "，第 ";  // then the line number
inline constexpr std::string_view plan_file_line_and = " 行和第 ";
inline constexpr std::string_view plan_file_line_end = " 行）";
inline constexpr std::string_view plan_nothing_sent = "；没有发送任何请求";
inline constexpr std::string_view plan_source_needed = "请用 --like SERVER 或 --from-file FILE 中的一个指定想要的插件集合";
inline constexpr std::string_view plan_not_planned = "没有得到这台服务器的插件列表，没有进行更改";
inline constexpr std::string_view plan_confirm = "按这个计划更改以上服务器的插件吗？输入 y 确认：";
inline constexpr std::string_view plan_declined = "没有确认，没有进行任何更改";
inline constexpr std::string_view plan_needs_yes = "没有进行任何更改：标准输入不是终端，确认请加上 --yes";
inline constexpr std::string_view plan_nothing_to_do = "没有需要进行的更改";
inline constexpr std::string_view apply_plugin = "插件 ";  // then the id, then "：" and the failure
inline constexpr std::string_view apply_rest_skipped = "；这台服务器其余的更改没有进行";
inline constexpr std::string_view apply_done = "已完成";
inline constexpr std::string_view apply_stopped = "窗口已关闭，其余的更改没有进行";

// Reloading over the framework's RCON listener. A message that names the settings file, the
// listener's address or the port is composed around them (src/rcon/rcon_messages.cpp): the text
// before a name has no suffix, the text after it ends in _end, and a comment says what goes
// between where that is not the settings file. None of them ever holds the password.
inline constexpr std::string_view rcon_how_to_enable =
    "启用方法：编辑这个文件，在根元素 RocketSettings 中的 RCON 元素上设置 Enabled=\"true\"、"
    "Port（端口，默认 27115）和 Password（密码，不能含空格，也不要用默认的 changeme），例如 "
    "<RCON Enabled=\"true\" Port=\"27115\" Password=\"你的密码\" />，然后重启服务器。";
inline constexpr std::string_view rcon_no_settings_file = "没有找到 RCON 设置文件 ";
inline constexpr std::string_view rcon_no_settings_file_end = "（服务器装好 Rocket 并启动一次后会生成）。";
inline constexpr std::string_view rcon_settings_unreadable = "无法读取 RCON 设置文件 ";
inline constexpr std::string_view rcon_settings_unreadable_end = "，RCON 视为未启用。请确认它是普通文件并且可以读取。";
inline constexpr std::string_view rcon_settings_file = "RCON 设置文件 ";  // before each of the next four
inline constexpr std::string_view rcon_settings_too_large_end = " 超过 1 MiB，没有读取，RCON 视为未启用。";
inline constexpr std::string_view rcon_settings_not_xml_end = " 不是有效的 XML，RCON 视为未启用。";
inline constexpr std::string_view rcon_no_rocket_settings_end = " 的根元素不是 RocketSettings，RCON 视为未启用。";
inline constexpr std::string_view rcon_no_rcon_element_end = " 中没有 RCON 元素，RCON 未启用。";
inline constexpr std::string_view rcon_not_enabled = "这台服务器没有启用 RCON：";
inline constexpr std::string_view rcon_not_enabled_end = " 中 RCON 元素的 Enabled 不是 \"true\"。";
inline constexpr std::string_view rcon_bad_port = "RCON 端口无效：";
inline constexpr std::string_view rcon_bad_port_end =
    " 中 RCON 元素的 Port 必须是 1 到 65535 之间的整数，RCON 视为未启用。请改正 Port，然后重启服务器。";
inline constexpr std::string_view rcon_enabled = "RCON 已启用，端口 ";  // then the port, then the file in brackets
inline constexpr std::string_view rcon_enabled_file = "（";
inline constexpr std::string_view rcon_enabled_end = "）。";
inline constexpr std::string_view rcon_command_invalid =
    "重载指令无效（为空、含换行或控制字符，或超过 2048 字节），没有发送。";
inline constexpr std::string_view rcon_password_empty = "RCON 密码为空，永远无法登录，因此没有连接服务器。请在 ";
inline constexpr std::string_view rcon_password_empty_end =
    " 中为 RCON 元素设置 Password（不能含空格），然后重启服务器。";
inline constexpr std::string_view rcon_password_has_blank =
    "RCON 密码含有空格（或制表符等控制字符）：Rocket 只比较登录行里密码的第一个词，"
    "这样的密码永远无法登录，因此没有连接服务器。请在 ";
inline constexpr std::string_view rcon_password_has_blank_end =
    " 中把 RCON 元素的 Password 改为不含空格的密码，然后重启服务器。";
inline constexpr std::string_view rcon_password_too_long =
    "RCON 密码过长：超过 2048 字节的登录行会被 Rocket 截断，永远无法登录，因此没有连接服务器。请在 ";
inline constexpr std::string_view rcon_password_too_long_end = " 中改用较短的 Password，然后重启服务器。";
inline constexpr std::string_view rcon_address = "127.0.0.1:";          // then the port
inline constexpr std::string_view rcon_cannot_connect = "无法连接到 ";  // then the address, then one of the next two
inline constexpr std::string_view rcon_not_running =
    "：没有程序在这个端口监听，服务器可能没有运行。如果服务器正在运行，请确认 ";  // then the file
inline constexpr std::string_view rcon_not_running_end =
    " 中的 Port 与服务器启动时的设置一致（修改设置后需重启服务器）。";
inline constexpr std::string_view rcon_connect_failed_end =
    "（连接超时或被系统拒绝）。请确认服务器正在运行，稍后重试。";
inline constexpr std::string_view rcon_closed_at_once_end =  // after the address
    " 接受连接后立即断开了，指令没有发送。可能是 RCON 连接数已达上限"
    "（MaxLocalConnections / MaxGlobalConnections），请稍后重试。";
inline constexpr std::string_view rcon_no_greeting_end =  // after the address
    " 在时限内没有发来 RCON 欢迎行，密码和指令都没有发送。这个端口上的程序可能不是 Rocket RCON，"
    "或者服务器没有响应。";
inline constexpr std::string_view rcon_not_rocket_rcon =  // after the address, then the file
    " 上的程序不是 Rocket RCON（欢迎行不以 RocketRcon 开头）。为保护密码，没有发送任何内容。请确认 ";
inline constexpr std::string_view rcon_not_rocket_rcon_end = " 中的 Port。";
inline constexpr std::string_view rcon_foreign_listener =  // after the address, then the user id
    " 上的程序属于另一个用户（用户 ID ";
inline constexpr std::string_view rcon_foreign_listener_middle = "），既不是你，也不是 ";  // then the file
inline constexpr std::string_view rcon_foreign_listener_end =
    " 的所有者。为保护密码，没有发送任何内容。服务器可能没有运行，这个端口被别人的程序占用了；"
    "请先启动服务器，或在服务器的用户下重试。";
inline constexpr std::string_view rcon_listener_owner_unknown_end =  // after the address
    " 上的程序属于哪个用户无法确定（系统没有给出这个连接的所有者）。为保护密码，没有发送任何内容。";
inline constexpr std::string_view rcon_wrong_password = "RCON 登录失败：密码错误，指令没有执行。请核对 ";
inline constexpr std::string_view rcon_wrong_password_end = " 中 RCON 元素的 Password（修改后需重启服务器才会生效）。";
inline constexpr std::string_view rcon_command_went_to = "指令已发往 ";  // then the address
inline constexpr std::string_view rcon_closed_without_answer_end =
    "，但服务器没有回应就关闭了连接，指令可能没有执行。请查看服务器控制台。";
inline constexpr std::string_view rcon_no_answer_end =
    "，但服务器在时限内没有回应。服务器可能正忙，请稍后在服务器控制台确认指令是否执行。";
inline constexpr std::string_view rcon_sent = "已通过 RCON（";     // then the address
inline constexpr std::string_view rcon_sent_end = "）发送指令：";  // then the command
inline constexpr std::string_view rcon_default_password =
    "警告：RCON 密码仍是默认的 changeme，任何知道这个默认密码的人都能控制这台服务器。请在 ";
inline constexpr std::string_view rcon_default_password_end = " 中修改 RCON 元素的 Password，然后重启服务器。";
inline constexpr std::string_view rcon_answer = "服务器回应：";
inline constexpr std::string_view rcon_answer_cut = "（回应过长，只显示了开头部分。）";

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

// Why something failed: the reason that goes beside a message (the box's details, after the
// message and reason_separator on the command line). The message itself never changes.
inline constexpr std::string_view reason_separator = "：";
inline constexpr std::string_view reason_refused = "连接被拒绝，这个地址和端口上没有程序在监听";
inline constexpr std::string_view reason_cannot_connect = "无法连接";
inline constexpr std::string_view reason_not_resolved = "无法解析主机名";
inline constexpr std::string_view reason_proxy_not_resolved = "无法解析代理服务器的主机名";
inline constexpr std::string_view reason_tls = "TLS 连接失败";
inline constexpr std::string_view reason_connect_timeout = "连接超时";
inline constexpr std::string_view reason_send_timeout = "发送请求超时";
inline constexpr std::string_view reason_answer_timeout = "请求已发送，等待响应超时";
inline constexpr std::string_view reason_read_timeout = "读取响应内容超时";
inline constexpr std::string_view reason_whole_call = "整个请求超过了时限";
inline constexpr std::string_view reason_seconds_silent = " 秒内没有收到或发出任何数据";  // after the limit
inline constexpr std::string_view reason_seconds_in_all = " 秒";                          // after the whole call's limit
inline constexpr std::string_view reason_send_failed = "发送请求时出错";
inline constexpr std::string_view reason_receive_failed = "接收响应时出错";
inline constexpr std::string_view reason_closed_without_answer = "服务器没有响应就关闭了连接";
inline constexpr std::string_view reason_body_cut = "响应内容不完整，连接提前结束";
inline constexpr std::string_view reason_body_too_large = "响应内容超过 256 MiB";
inline constexpr std::string_view reason_not_http = "服务器的响应不是有效的 HTTP";
inline constexpr std::string_view reason_redirects = "重定向次数过多";
inline constexpr std::string_view reason_http_status = "HTTP 状态 ";       // then the status line's code and phrase
inline constexpr std::string_view reason_empty_answer = "响应为空";
inline constexpr std::string_view reason_not_json = "响应不是有效的 JSON";  // then the size in brackets
inline constexpr std::string_view reason_no_code = "响应是 JSON，但没有 code";                 // then the size
inline constexpr std::string_view reason_unexpected_answer = "响应不是预期的回答";  // then the size
inline constexpr std::string_view reason_bytes = " 字节";
inline constexpr std::string_view reason_service_code = "服务返回 code ";    // then the code, then its text
inline constexpr std::string_view reason_service_answer = "服务回答 ";       // then the answer
inline constexpr std::string_view reason_name_not_gbk =  // after a path
    ": 这个路径含有代码页 936 无法表示的字符，设置文件无法保存它";
inline constexpr std::string_view reason_value_refused =  // after the settings file
    ": 要保存的值含有换行或过长，设置文件无法保存它";
inline constexpr std::string_view reason_value_not_gbk = "所填内容含有代码页 936 无法表示的字符，设置文件无法保存它";
inline constexpr std::string_view reason_sign_failed = "签名请求（/sort）失败，调用没有发送：";  // then its reason

// The command line's own texts: what only a terminal needs to be told. Chinese like every other
// text of the program; command and option names stay as they are typed.
inline constexpr std::string_view cli_no_game_directory =
    "未设置游戏目录：请用 game-dir DIR 保存一个，或本次加上 --game-dir DIR";
inline constexpr std::string_view cli_no_servers_folder = "游戏目录中没有 Servers 文件夹：";
inline constexpr std::string_view cli_unknown_server = "没有这个服务器：";
inline constexpr std::string_view cli_known_servers = "已有的服务器：";
inline constexpr std::string_view cli_no_server_named = "请指定一个或多个服务器，或使用 --all-servers";
inline constexpr std::string_view cli_unknown_command = "没有这个命令：";
inline constexpr std::string_view cli_known_commands = "可用的命令：";
inline constexpr std::string_view cli_prompt_app_key = "APPKEY：";
inline constexpr std::string_view cli_prompt_server_key = "服务器秘钥：";
inline constexpr std::string_view cli_input_closed = "没有读到内容：标准输入已关闭或为空，没有写入任何文件";
inline constexpr std::string_view cli_line_break = "已拒绝：输入含有换行（只能给一行），没有写入任何文件";
inline constexpr std::string_view cli_skipped_no_key =
    "已跳过：这台服务器没有服务器秘钥（--all-servers 只处理已填写秘钥的服务器）";
inline constexpr std::string_view cli_empty_app_id = "已拒绝：APPID 为空，没有写入任何文件";
inline constexpr std::string_view cli_empty_app_key = "已拒绝：APPKEY 为空（读到的是空行），没有写入任何文件";
inline constexpr std::string_view cli_no_settings_location =
    "找不到设置文件：XDG_CONFIG_HOME 和 HOME 都没有设置（或不是绝对路径）。请设置 HOME，"
    "或用 UPM_CONFIG=FILE 或 --config FILE 指定设置文件";
inline constexpr std::string_view cli_settings_missing = "设置文件不存在：";  // then the file
inline constexpr std::string_view cli_settings_missing_end =
    "（保存设置的命令会创建它：account set、game-dir DIR）";
inline constexpr std::string_view cli_settings_unusable = "无法使用设置文件：";  // then the file and why
inline constexpr std::string_view cli_no_rcon = "没有发送：这台服务器没有 RCON 连接，请把指令粘贴到服务器控制台";

}  // namespace upm::messages

namespace upm::text {

// A catalogue text as the program shows it: in code page 936.
Text message(std::string_view catalogue_text);

}  // namespace upm::text
