"""Whole-program tests: the built program as a separate process under a private X display,
driven with a real pointer and keyboard (xdotool), judged by its effects only."""

import os
import re
import shutil
import socket
import stat
import subprocess
import sys
import unittest
import urllib.error
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import session  # noqa: E402
from session import MAIN_TITLE, MESSAGE_TITLE, DEMO_APPID, DEMO_APPKEY  # noqa: E402

CLOSE_TOOL = os.environ.get("UPM_X_CLOSE_WINDOW", "")

# Centres of the controls the session uses, inside the main window: the form's positions
# (tab at 0, 1; group boxes and their children as laid out) plus half the control's size.
APPID_EDIT = (478 + 48 + 100, 1 + 25 + 24 + 10)
APPKEY_EDIT = (478 + 48 + 100, 1 + 25 + 59 + 10)
SAVE_BUTTON = (478 + 360 + 32, 1 + 25 + 208 + 16)
REFRESH_CATALOGUE_BUTTON = (6 + 384 + 36, 1 + 25 + 11 + 12)
CHOOSE_BUTTON = (448 + 40, 1 + 279 + 16)
SERVER_LIST_FIRST_ROW = (6 + 5 + 60, 1 + 334 + 17 + 32)
SERVER_LIST_EMPTY_SPACE = (6 + 5 + 400, 1 + 334 + 17 + 120)
# Inside the server-key window and the server plugin window.
KEY_EDIT = (88 + 150, 18 + 10)
KEY_SAVE = (304 + 40, 48 + 16)
KEY_CANCEL = (208 + 40, 48 + 16)
PLUGIN_LIST_FIRST_ROW = (8 + 3 + 25, 40 + 24 + 32)
# The ID and name columns of that row: plain background until the row is filled in.
PLUGIN_LIST_FIRST_ROW_AREA = (8 + 3 + 3, 40 + 24 + 32 - 6, 300, 12)


class ProgramTestCase(unittest.TestCase):
    def setUp(self):
        self.root = session.TempRoot()
        self.addCleanup(self.root.close)

    def start_display(self):
        self.display = session.Display()
        self.addCleanup(self.display.close)
        self.x = session.X(self.display)
        for tool in ("xdotool", "xwininfo", "xclip"):
            session.require_tool(tool)

    def start_service(self):
        self.service = session.Service(self.root.path)
        self.addCleanup(self.service.close)
        return self.service

    def start_program(self, program_dir, env=None, as_user=None):
        program = session.Program(program_dir, self.display.env() if env is None else env, as_user)
        self.addCleanup(program.close)
        return program

    def dismiss_messages_until_main_window(self, program, expected_messages):
        """Start-up may show message boxes before the main window; each is answered with Enter."""
        for _ in range(expected_messages):
            box = self.x.wait_window(MESSAGE_TITLE)
            self.answer(box)
        return self.x.wait_window(MAIN_TITLE)

    def open_context_menu(self, window, x, y):
        """A right-click at x, y; returns once the menu is on the screen, ready for keys."""
        before = self.x.mapped_windows()
        self.x.click(window, x, y, button=3)
        self.x.wait_new_window(before, "the context menu")

    def answer(self, box, key="Return"):
        self.x.focus(box)
        self.x.key(key)
        self.x.wait_gone(box)

    def close_window(self, window):
        subprocess.run([CLOSE_TOOL, str(window)], env=self.x.env, check=True, timeout=10)

    def close_and_expect_clean_exit(self, program, window):
        self.close_window(window)
        self.assertEqual(program.wait(), 0, program.error_text())


class CompleteSessionTest(ProgramTestCase):
    """A first run from an empty settings file to a server's plugins, as a user goes through it."""

    def test_account_directory_key_and_reload_command(self):
        self.start_display()
        service = self.start_service()
        game = os.path.join(self.root.path, "game")
        session.make_game(game)
        program_dir = session.ProgramDir(self.root.path, session.settings_text(service.host))
        program = self.start_program(program_dir)

        # No account yet: the catalogue asks for one, the membership cannot be fetched.
        main = self.dismiss_messages_until_main_window(program, 2)
        self.assertEqual(service.endpoints(), ["sort", "getVipInfo"])

        # Account typed and saved: the key only in protected form.
        self.x.click(main, *APPID_EDIT)
        self.x.type(DEMO_APPID)
        self.x.click(main, *APPKEY_EDIT)
        self.x.type(DEMO_APPKEY)
        self.x.click(main, *SAVE_BUTTON)
        self.answer(self.x.wait_window(MESSAGE_TITLE))
        account = session.read_settings(program_dir.settings)["账户信息"]
        self.assertEqual(account["APPID"], DEMO_APPID)
        self.assertTrue(account["APPKEY"].startswith("enc1:"), account["APPKEY"])
        self.assertNotIn(DEMO_APPKEY.encode(), open(program_dir.settings, "rb").read())
        key_file = os.path.join(program_dir.xdg, "unturned-plugin-manager", "appkey.key")
        self.assertEqual(stat.S_IMODE(os.stat(key_file).st_mode), 0o600)

        # Game directory through the file dialog: the full path typed into its name field.
        self.x.click(main, *CHOOSE_BUTTON)
        chooser = self.x.wait_window("请选择Unturned根目录")
        self.x.focus(chooser)
        self.x.type(os.path.join(game, "Unturned.exe"))
        self.x.key("Return")
        self.x.wait_gone(chooser)
        session.wait_until(lambda: "游戏目录" in session.read_settings(program_dir.settings),
                           what="the game directory in the settings file")
        self.assertEqual(session.read_settings(program_dir.settings)["游戏目录"]["路径"], game + "/")

        # The server "Main" chosen by typing its name in the list, then "管理插件".
        self.choose_server(main, "Main", item=2)
        plugins = self.x.wait_window("服务器插件管理")
        session.wait_until(lambda: service.endpoints()[-1:] == ["getEPlugin"], what="the server's plugins")
        call = service.requests()[-1]
        self.assertIn(["serverKey", "srvkey01"], call["params"])
        self.assertTrue(call["sign_ok"])

        # First plugin (id 1), once the answer is in the list; context menu, "复制重载指令" (third item).
        self.x.wait_drawn(plugins, PLUGIN_LIST_FIRST_ROW_AREA, "the server's plugins in the list")
        self.x.click(plugins, *PLUGIN_LIST_FIRST_ROW)
        self.open_context_menu(plugins, *PLUGIN_LIST_FIRST_ROW)
        self.x.key("Down", "Down", "Down", "Return")
        session.wait_until(lambda: self.x.clipboard() == "/tovreload plugin 1",
                           what="the reload command on the clipboard")
        self.close_window(plugins)
        self.x.wait_gone(plugins)

        # "填写服务器秘钥" for Main: the plugin-manager file rewritten with the typed key.
        self.choose_server(main, "Main", item=1)
        key_window = self.x.wait_window("填写服务器秘钥")
        self.x.click(key_window, *KEY_EDIT)
        self.x.type("srvkey02")
        self.x.click(key_window, *KEY_SAVE)
        self.answer(self.x.wait_window(MESSAGE_TITLE))
        plugin_file = os.path.join(game, "Servers", "Main", "Rocket", "Rocket.Velmora.Plugins.xml")
        self.assertEqual(open(plugin_file, "rb").read().decode("utf-8"),
                         session.PLUGIN_FILE.format(appid=DEMO_APPID, appkey=DEMO_APPKEY, key="srvkey02"))
        self.x.click(key_window, *KEY_CANCEL)
        self.x.wait_gone(key_window)

        # Every call of the session, in order, each with a good sign.
        requests = service.requests()
        self.assertEqual([r["endpoint"] for r in requests], ["sort", "getVipInfo", "sort", "getEPlugin"])
        self.assertTrue(requests[3]["sign_ok"])
        self.close_and_expect_clean_exit(program, main)

    def choose_server(self, main, name, item):
        self.x.click(main, *SERVER_LIST_FIRST_ROW)
        self.x.type(name)  # the list's own keyboard search selects the row
        self.open_context_menu(main, *SERVER_LIST_EMPTY_SPACE)  # empty space keeps the selection
        self.x.key(*(["Down"] * item), "Return")


class StartUpTest(ProgramTestCase):
    def full_settings(self, host, game):
        return session.settings_text(host, DEMO_APPID, DEMO_APPKEY, game + "/")

    def test_start_up_calls_in_order_window_and_untouched_settings(self):
        self.start_display()
        service = self.start_service()
        game = os.path.join(self.root.path, "game")
        session.make_game(game)
        settings = self.full_settings(service.host, game)
        program_dir = session.ProgramDir(self.root.path, settings)
        program = self.start_program(program_dir)

        main = self.x.wait_window(MAIN_TITLE)
        session.wait_until(lambda: len(service.requests()) >= 4, what="the start-up calls")
        requests = service.requests()
        # Both calls are signed first and in flight together.
        endpoints = [r["endpoint"] for r in requests]
        self.assertEqual(endpoints[:2], ["sort", "sort"])
        self.assertEqual(sorted(endpoints[2:]), ["getEPlugin", "getVipInfo"])
        self.assertTrue(all(r["sign_ok"] for r in requests if r["endpoint"] != "sort"))
        catalogue = next(r for r in requests if r["endpoint"] == "getEPlugin")
        self.assertIn(["appid", DEMO_APPID], catalogue["params"])
        self.assertEqual(self.x.title(main), MAIN_TITLE)
        self.assertEqual(self.x.geometry(main), (50, 50, 925, 558))
        self.close_and_expect_clean_exit(program, main)
        self.assertEqual(open(program_dir.settings, "rb").read(), settings)
        self.assertEqual(len(service.requests()), 4)

    def test_first_run_creates_the_config_folder_but_no_settings_file(self):
        self.start_display()
        program_dir = session.ProgramDir(self.root.path)
        program = self.start_program(program_dir)
        main = self.dismiss_messages_until_main_window(program, 2)
        self.assertTrue(os.path.isdir(program_dir.config))
        self.assertFalse(os.path.exists(program_dir.settings))
        self.close_and_expect_clean_exit(program, main)
        self.assertEqual(os.listdir(program_dir.config), [])

    def test_read_only_program_directory_still_starts_and_reports_the_failed_save(self):
        self.start_display()
        program_dir = session.ProgramDir(self.root.path)
        os.chmod(program_dir.folder, 0o555)
        # root writes anywhere: the program then runs as an ordinary user.
        as_user = session.unprivileged_user() if os.geteuid() == 0 else None
        if as_user:
            os.chmod(self.root.path, 0o755)
            shutil.chown(program_dir.home, as_user[0], as_user[1])
        program = self.start_program(program_dir, as_user=as_user)
        main = self.dismiss_messages_until_main_window(program, 2)
        self.assertFalse(os.path.exists(program_dir.config))
        self.x.click(main, *APPID_EDIT)
        self.x.type(DEMO_APPID)
        self.x.click(main, *SAVE_BUTTON)
        self.answer(self.x.wait_window(MESSAGE_TITLE))  # "保存失败"
        self.assertFalse(os.path.exists(program_dir.config))
        self.close_and_expect_clean_exit(program, main)

    def test_without_a_service_address_nothing_is_sent_and_one_message_says_so(self):
        # A build used to fall back to 127.0.0.1:8765, where any local user could listen for
        # the account: a listener there must hear nothing (when the port is free to take).
        listener = session.Listener(8765)
        self.addCleanup(listener.close)
        self.start_display()
        game = os.path.join(self.root.path, "game")
        session.make_game(game)
        program_dir = session.ProgramDir(self.root.path, self.full_settings(None, game))
        program = self.start_program(program_dir)
        # One message at start-up instead of the catalogue's and the membership's failures.
        main = self.dismiss_messages_until_main_window(program, 1)
        self.assertEqual(self.x.windows_named(MESSAGE_TITLE), [])
        # And one for the catalogue's refresh button.
        self.x.click(main, *REFRESH_CATALOGUE_BUTTON)
        self.answer(self.x.wait_window(MESSAGE_TITLE))
        self.assertEqual(self.x.windows_named(MESSAGE_TITLE), [])
        self.close_and_expect_clean_exit(program, main)
        self.assertEqual(listener.connections(), 0)

    def test_unreachable_service_leaves_the_window_usable(self):
        self.start_display()
        host = f"127.0.0.1:{session.free_port_nobody_listens_on()}"
        game = os.path.join(self.root.path, "game")
        session.make_game(game)
        program_dir = session.ProgramDir(self.root.path, self.full_settings(host, game))
        program = self.start_program(program_dir)
        main = self.dismiss_messages_until_main_window(program, 2)
        # The window takes input: the chooser opens, and a cancel gives the wrong-path message.
        self.x.click(main, *CHOOSE_BUTTON)
        chooser = self.x.wait_window("请选择Unturned根目录")
        self.answer(chooser, "Escape")
        self.answer(self.x.wait_window(MESSAGE_TITLE))
        self.close_and_expect_clean_exit(program, main)


class NoDisplayTest(ProgramTestCase):
    def test_no_display_named_is_a_clear_error(self):
        program_dir = session.ProgramDir(self.root.path)
        program = session.Program(program_dir, {})
        self.addCleanup(program.close)
        self.assertEqual(program.wait(), 1)
        self.assertIn("no display could be opened", program.error_text())
        self.assertFalse(os.path.exists(program_dir.config))

    def test_display_that_cannot_be_opened_is_a_clear_error(self):
        program_dir = session.ProgramDir(self.root.path)
        program = session.Program(program_dir, {"DISPLAY": ":%d" % (900 + os.getpid() % 90)})
        self.addCleanup(program.close)
        self.assertEqual(program.wait(), 1)
        self.assertIn("no display could be opened", program.error_text())


class DemoTest(ProgramTestCase):
    """tools/demo.sh from a copy of tools/, so the source tree's .demo/ stays out of it."""

    def test_second_demo_refuses_and_the_first_stops_its_service_and_listener(self):
        self.start_display()
        root = os.path.join(self.root.path, "source")
        tools = os.path.join(root, "tools")
        shutil.copytree(os.path.join(session.SOURCE_DIR, "tools"), tools)
        env = dict(os.environ, DISPLAY=self.display.name, HOME=self.root.path)
        first = subprocess.Popen(["bash", os.path.join(tools, "demo.sh"), session.PROGRAM], env=env,
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.addCleanup(lambda: first.poll() is None and first.kill())
        main = self.x.wait_window(MAIN_TITLE)
        second = subprocess.run(["bash", os.path.join(tools, "demo.sh"), session.PROGRAM], env=env,
                                capture_output=True, timeout=30)
        self.assertEqual(second.returncode, 1)
        self.assertIn(b"already running", second.stderr)
        port = open(os.path.join(root, ".demo", "port")).read().strip()
        with urllib.request.urlopen(f"http://127.0.0.1:{port}/_test/requests", timeout=10) as answer:
            self.assertEqual(answer.status, 200)
        # Server Main's RCON settings name the stand-in listener, which takes their password.
        settings = open(os.path.join(root, ".demo", "game", "Servers", "Main", "Rocket", "Rocket.config.xml")).read()
        rcon_port = open(os.path.join(root, ".demo", "rcon-port")).read().strip()
        password = re.search(r'<RCON Enabled="true" Port="' + rcon_port + r'" Password="([^"]+)"', settings).group(1)
        with socket.create_connection(("127.0.0.1", int(rcon_port)), timeout=10) as rcon:
            rcon.sendall(f"login {password}\n/tovreload plugin 7\nquit\n".encode())
            answer = b""
            while chunk := rcon.recv(4096):
                answer += chunk
        self.assertTrue(answer.startswith(b"RocketRcon v"), answer)
        self.assertIn("插件 7 已重载".encode(), answer)
        self.close_window(main)
        self.assertEqual(first.wait(timeout=30), 0, first.stderr.read())
        with self.assertRaises(urllib.error.URLError):
            urllib.request.urlopen(f"http://127.0.0.1:{port}/_test/requests", timeout=5)
        with self.assertRaises(ConnectionRefusedError):
            socket.create_connection(("127.0.0.1", int(rcon_port)), timeout=5)


if __name__ == "__main__":
    unittest.main()
