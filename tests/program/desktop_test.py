"""The program on a desktop with a real window manager (openbox under a private Xvfb): the
windows' outer frames, the icon, message boxes owned by their window, the file dialog's start
folder, and a prompt end when the main window closes while a service call waits."""

import json
import os
import subprocess
import sys
import time
import unittest
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import session  # noqa: E402
from session import MAIN_TITLE, MESSAGE_TITLE, DEMO_APPID, DEMO_APPKEY  # noqa: E402

CLOSE_TOOL = os.environ.get("UPM_X_CLOSE_WINDOW", "")

# Inside the main window: the form's positions plus half the control's size.
PATH_EDIT = (70 + 188, 1 + 281 + 14)
CHOOSE_BUTTON = (448 + 40, 1 + 279 + 16)
SAVE_BUTTON = (478 + 360 + 32, 1 + 25 + 208 + 16)
REFRESH_BUTTON = (6 + 384 + 36, 1 + 25 + 11 + 12)
SERVER_LIST_FIRST_ROW = (6 + 5 + 60, 1 + 334 + 17 + 32)
SERVER_LIST_EMPTY_SPACE = (6 + 5 + 400, 1 + 334 + 17 + 120)
KEY_CANCEL = (208 + 40, 48 + 16)
# Inside the plugin window: its "刷新插件", and the ID cell of its list's first row.
PLUGIN_REFRESH_BUTTON = (192 + 36, 8 + 12)
PLUGIN_FIRST_ID_CELL = (8 + 3 + 4, 40 + 24 + 26, 30, 14)

# The frames the form gives: x, y, width, height of each window's outside.
MAIN_FRAME = (50, 50, 925, 558)
# The least inside of the main window: every control, down to the server list's lower edge.
MAIN_LEAST_INSIDE_HEIGHT = 547
KEY_WINDOW_FRAME = (50, 50, 416, 114)
PLUGIN_WINDOW_FRAME = (50, 50, 835, 487)
# A title bar holds the window's icon and three buttons beside the title "信息：".
BOX_WIDTH_FOR_TITLE = 190
# The icon's background colour (#2b5d3a, opaque), which fills the square around its rack.
ICON_BACKGROUND = 0xFF2B5D3A


class DesktopTestCase(unittest.TestCase):
    def setUp(self):
        session.set_up_desktop(self, ("xdotool", "xwininfo", "xprop"), with_window_manager=True)

    def start_program(self, settings=None):
        if settings is None:
            settings = session.settings_text(self.service.host, DEMO_APPID, DEMO_APPKEY, self.game + "/")
        self.program_dir = session.ProgramDir(self.root.path, settings)
        program = session.Program(self.program_dir, self.display.env())
        self.addCleanup(program.close)
        main = self.x.wait_window(MAIN_TITLE)
        # The start-up calls are done once the membership was asked for.
        session.wait_until(lambda: "getVipInfo" in self.service.endpoints(), what="the start-up calls")
        return program, main

    def wait_frame(self, window, frame, what):
        try:
            session.wait_until(lambda: session.frame_of(self.x, window) == frame, what=what)
        except AssertionError:
            self.assertEqual(session.frame_of(self.x, window), frame, what)

    def pop_up_server_menu(self, main, server=None):
        """The server list's menu: on the row of server (chosen by typing its name), or none."""
        if server:
            self.x.click(main, *SERVER_LIST_FIRST_ROW)
            self.x.type(server)  # the list's own keyboard search selects the row
        self.x.click(main, *SERVER_LIST_EMPTY_SPACE, button=3)  # empty space keeps the selection
        return session.wait_until(lambda: session.program_popup(self.x), what="the server menu")

    def choose_menu_item(self, menu, item):
        self.x.key(*(["Down"] * item), "Return")
        session.wait_until(lambda: session.program_popup(self.x) is None, what="the menu to close")

    def answer(self, box):
        self.x.focus(box)
        self.x.key("Return")
        self.x.wait_gone(box)

    def close_window(self, window):
        subprocess.run([CLOSE_TOOL, str(window)], env=self.x.env, check=True, timeout=10)


class FrameTest(DesktopTestCase):
    def test_every_window_has_the_forms_outer_frame_and_the_programs_icon(self):
        program, main = self.start_program()
        # The form's outer frame, grown in height where the title bar leaves too little for the
        # controls inside.
        _, _, _, inside_height = self.x.geometry(main)
        decoration = session.frame_of(self.x, main)[3] - inside_height
        x, y, width, height = MAIN_FRAME
        self.wait_frame(main, (x, y, width, max(height, MAIN_LEAST_INSIDE_HEIGHT + decoration)),
                        "the main window's frame")
        icons = session.window_icons(self.x, main)
        self.assertTrue(icons, "no _NET_WM_ICON")
        for width, height, pixels in icons:
            self.assertEqual(pixels[(height // 2) * width + width // 10], ICON_BACKGROUND, (width, height))

        self.choose_menu_item(self.pop_up_server_menu(main, "Main"), 1)  # 填写服务器秘钥
        key_window = self.x.wait_window("填写服务器秘钥")
        self.wait_frame(key_window, KEY_WINDOW_FRAME, "the server-key window's frame")
        self.assertTrue(session.window_icons(self.x, key_window))
        self.x.click(key_window, *KEY_CANCEL)
        self.x.wait_gone(key_window)

        self.choose_menu_item(self.pop_up_server_menu(main, "Main"), 2)  # 管理插件
        plugins = self.x.wait_window("服务器插件管理")
        self.wait_frame(plugins, PLUGIN_WINDOW_FRAME, "the plugin window's frame")
        self.assertTrue(session.window_icons(self.x, plugins))
        self.close_window(plugins)
        self.x.wait_gone(plugins)

        self.close_window(main)
        self.assertEqual(program.wait(), 0, program.error_text())


class MessageBoxTest(DesktopTestCase):
    def test_box_belongs_to_the_main_window_and_is_minimised_only_with_it(self):
        program, main = self.start_program()
        self.x.click(main, *SAVE_BUTTON)  # "保存成功!": a short text
        box = self.x.wait_window(MESSAGE_TITLE)
        self.assertEqual(session.transient_for(self.x, box), main)
        self.assertGreaterEqual(session.frame_of(self.x, box)[2], BOX_WIDTH_FOR_TITLE)

        # Minimising the box takes the blocked main window with it, so nothing is left on the
        # screen that cannot be clicked; restoring the main window brings the box back.
        self.x.run("xdotool", "windowminimize", str(box))
        session.wait_until(lambda: session.wm_state(self.x, box) == "Iconic", what="the box iconified")
        session.wait_until(lambda: session.wm_state(self.x, main) == "Iconic", what="the main window iconified")
        self.x.run("xdotool", "windowactivate", str(main))
        session.wait_until(lambda: session.wm_state(self.x, box) == "Normal", what="the box restored")
        self.answer(box)
        self.close_window(main)
        self.assertEqual(program.wait(), 0, program.error_text())

    def test_box_of_the_plugin_window_belongs_to_it(self):
        program, main = self.start_program()
        self.choose_menu_item(self.pop_up_server_menu(main, "Main"), 2)  # 管理插件
        plugins = self.x.wait_window("服务器插件管理")
        session.wait_until(lambda: self.service.endpoints()[-1:] == ["getEPlugin"], what="the server's plugins")
        # "安装插件" with no plugin selected: "请选择一个插件!".
        self.x.click(plugins, 8 + 3 + 400, 40 + 24 + 300, button=3)
        menu = session.wait_until(lambda: session.program_popup(self.x), what="the plugin menu")
        self.choose_menu_item(menu, 1)
        box = self.x.wait_window(MESSAGE_TITLE)
        self.assertEqual(session.transient_for(self.x, box), plugins)
        self.answer(box)
        self.close_window(plugins)
        self.x.wait_gone(plugins)
        self.close_window(main)
        self.assertEqual(program.wait(), 0, program.error_text())


class KeyboardTest(DesktopTestCase):
    def test_tab_and_the_menu_key_act_on_the_row_that_shows_the_focus(self):
        program, main = self.start_program()
        # From the path field, Tab passes "选择路径" and reaches the server list; typing a name
        # selects that server; the Menu key opens the server menu on it, on its first item.
        self.x.click(main, *PATH_EDIT)
        self.x.key("Tab", "Tab")
        self.x.type("Main")
        self.x.key("Menu")
        self.choose_menu_item(session.wait_until(lambda: session.program_popup(self.x), what="the server menu"), 1)
        plugins = self.x.wait_window("服务器插件管理")
        self.x.wait_drawn(plugins, PLUGIN_FIRST_ID_CELL, "the plugin list's first row")
        # A refresh from its button leaves the focus on it; Tab then reaches the list, whose first
        # row becomes the selected one, and the menu's "复制重载指令" copies that row's command.
        calls = self.service.endpoints().count("getEPlugin")
        self.x.click(plugins, *PLUGIN_REFRESH_BUTTON)
        session.wait_until(lambda: self.service.endpoints().count("getEPlugin") > calls, what="the refresh")
        for keys, command in ((["Tab"], "/tovreload plugin 1"), (["Down"], "/tovreload plugin 3")):
            with self.subTest(keys=keys):
                self.x.key(*keys, "Menu")
                menu = session.wait_until(lambda: session.program_popup(self.x), what="the plugin menu")
                self.choose_menu_item(menu, 2)  # from 安装插件 past 卸载插件 to 复制重载指令
                session.wait_until(lambda: self.x.clipboard() == command, what="the command on the clipboard")
        self.assertEqual(self.x.windows_named(MESSAGE_TITLE), [], "no 请选择一个插件!")
        self.close_window(plugins)
        self.x.wait_gone(plugins)
        self.close_window(main)
        self.assertEqual(program.wait(), 0, program.error_text())


class FileDialogTest(DesktopTestCase):
    def test_dialog_opens_in_the_game_directory_the_field_names(self):
        other = os.path.join(self.root.path, "other game")
        session.make_game(other)
        program, main = self.start_program()
        # A folder typed by hand, not saved: the dialog opens there, so the bare file name is
        # the game file in it.
        self.x.click(main, *PATH_EDIT)
        self.x.key("ctrl+a")
        self.x.type(other + "/")
        self.x.click(main, *CHOOSE_BUTTON)
        chooser = self.x.wait_window("请选择Unturned根目录")
        self.x.focus(chooser)
        self.x.type("Unturned.exe")
        self.x.key("Return")
        self.x.wait_gone(chooser)
        session.wait_until(lambda: session.read_settings(self.program_dir.settings)["游戏目录"]["路径"] == other + "/",
                           what="the other game directory in the settings file")
        self.close_window(main)
        self.assertEqual(program.wait(), 0, program.error_text())


class PromptExitTest(DesktopTestCase):
    def set_fault(self, faults):
        request = urllib.request.Request(f"http://{self.service.host}/_test/faults",
                                         data=json.dumps(faults).encode(), method="POST")
        with urllib.request.urlopen(request, timeout=10):
            pass

    def test_closing_the_main_window_while_a_call_waits_ends_the_program_at_once(self):
        program, main = self.start_program()
        self.set_fault({"sort": {"delay": 60}})
        calls = self.service.endpoints().count("sort")
        self.x.click(main, *REFRESH_BUTTON)
        session.wait_until(lambda: self.service.endpoints().count("sort") > calls, what="the waiting call")
        self.close_window(main)
        closed = time.monotonic()
        try:
            code = program.wait(seconds=1)
        except subprocess.TimeoutExpired:
            self.fail("the program still runs a second after its window closed")
        self.assertLess(time.monotonic() - closed, 1.0)
        self.assertEqual(code, 0, program.error_text())


if __name__ == "__main__":
    unittest.main()
