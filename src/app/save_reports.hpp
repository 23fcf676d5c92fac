#pragma once
// The messages that end the two settings writes.

#include "app/settings.hpp"
#include "text/user_interface.hpp"

namespace upm::app {

// "保存配置": "保存成功!" (no icon) or "保存失败" (error, with the failure's reason).
void report_account_save(const SaveResult& result, UserInterface& ui);

// "选择路径": only a failure is reported, "保存失败" (error, with the failure's reason).
void report_game_directory_save(const SaveResult& result, UserInterface& ui);

}  // namespace upm::app
