"""The main window's start-up as a user meets it, with the stand-in service holding its answers:
the window is painted before any answer, takes no input until the creation sequence ends, its
message boxes open over it in the sequence's order, every control lies inside it, its lists follow
a resize, and the server list's menu opens from the keyboard."""

import json
import os
import subprocess
import sys
import unittest
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import session  # noqa: E402
from session import MAIN_TITLE, MESSAGE_TITLE, DEMO_APPID, DEMO_APPKEY  # noqa: E402

CLOSE_TOOL = os.environ.get("UPM_X_CLOSE_WINDOW", "")

# Inside the main window (tab at 0, 1): the form's positions and sizes.
APPID_EDIT = (478 + 48 + 100, 1 + 25 + 24 + 10)
SAVE_BUTTON = (478 + 360 + 32, 1 + 25 + 208 + 16)
PATH_EDIT = (70 + 188, 1 + 281 + 14)
REFRESH_BUTTON = (6 + 384 + 36, 1 + 25 + 11 + 12)
# The first rows of the server list: the name column of its first three rows.
SERVER_ROWS_AREA = (6 + 5 + 4, 1 + 334 + 17 + 26, 120, 54)
# The note beside the path row that says what the window waits for.
BUSY_NOTE_AREA = (536, 1 + 283, 374, 24)
# The form's right- and bottom-most edges: the tab, and the server list's group box within it.
FORM_RIGHT = 920
SERVER_GROUP_BOTTOM = 1 + 334 + 208


class StartUpWindowTestCase(unittest.TestCase):
    with_window_manager = False

    def setUp(self):
        session.set_up_desktop(self, ("xdotool", "xwininfo", "xprop", "import"), self.with_window_manager)

    def post(self, hook, value=None):
        request = urllib.request.Request(f"http://{self.service.host}/_test/{hook}",
                                         data=json.dumps(value or {}).encode(), method="POST")
        with urllib.request.urlopen(request, timeout=10):
            pass

    def hold_the_two_sorts(self):
        """Both start-up calls begin with /sort; holding those holds the whole sequence."""
        self.post("faults", {"sort": {"hold": True, "count": 2}})

    def start_program(self):
        settings = session.settings_text(self.service.host, DEMO_APPID, DEMO_APPKEY, self.game + "/")
        self.program_dir = session.ProgramDir(self.root.path, settings)
        self.program = session.Program(self.program_dir, self.display.env())
        self.addCleanup(self.program.close)
        return self.x.wait_window(MAIN_TITLE)

    def wait_sequence_sent(self):
        session.wait_until(lambda: self.service.endpoints() == ["sort", "sort"], what="the two /sort calls held")

    def drawn(self, window, area):
        return self.x.colours_in(window, area) > 1

    def wait_sequence_end(self, main):
        """The membership was asked for and the note is gone: the window takes input."""
        session.wait_until(lambda: "getVipInfo" in self.service.endpoints(), what="the membership call")
        session.wait_until(lambda: not self.drawn(main, BUSY_NOTE_AREA), what="the waiting note to go")

    def box_picture(self, box):
        """The box's inside as drawn (PPM bytes), once it shows more than its background."""
        _, _, width, height = self.x.geometry(box)
        self.x.wait_drawn(box, (0, 0, width, height), "the message box")
        return subprocess.run(["import", "-window", str(box), "ppm:-"], env=self.x.env, capture_output=True,
                              check=True, timeout=30).stdout

    def answer(self, box):
        self.x.focus(box)
        self.x.key("Return")
        self.x.wait_gone(box)

    def close_main(self, main):
        subprocess.run([CLOSE_TOOL, str(main)], env=self.x.env, check=True, timeout=10)
        self.assertEqual(self.program.wait(), 0, self.program.error_text())


class FirstPaintTest(StartUpWindowTestCase):
    def test_window_is_mapped_and_drawn_with_the_server_list_before_any_answer(self):
        self.hold_the_two_sorts()
        main = self.start_program()
        self.wait_sequence_sent()
        self.x.wait_drawn(main, SERVER_ROWS_AREA, "the server list's rows")
        self.x.wait_drawn(main, BUSY_NOTE_AREA, "the note of what the window waits for")
        # Still only the two held calls: no answer went out, so none of the later calls did.
        self.assertEqual(self.service.endpoints(), ["sort", "sort"])
        self.post("release")
        self.wait_sequence_end(main)
        self.close_main(main)


class InputGuardTest(StartUpWindowTestCase):
    def test_clicks_and_typing_while_the_answers_wait_change_nothing_and_work_after(self):
        self.hold_the_two_sorts()
        main = self.start_program()
        self.wait_sequence_sent()
        self.x.wait_drawn(main, BUSY_NOTE_AREA, "the note of what the window waits for")
        with open(self.program_dir.settings, "rb") as f:
            before = f.read()
        self.x.click(main, *APPID_EDIT)
        self.x.type("999")
        self.x.click(main, *SAVE_BUTTON)
        self.post("release")
        self.wait_sequence_end(main)
        self.assertEqual(self.x.windows_named(MESSAGE_TITLE), [])
        with open(self.program_dir.settings, "rb") as f:
            self.assertEqual(f.read(), before)

        # Now a click saves: the APPID as loaded (the typing was not taken), the key protected.
        self.x.click(main, *SAVE_BUTTON)
        self.answer(self.x.wait_window(MESSAGE_TITLE))
        account = session.read_settings(self.program_dir.settings)["账户信息"]
        self.assertEqual(account["APPID"], DEMO_APPID)
        self.assertTrue(account["APPKEY"].startswith("enc1:"), account["APPKEY"])
        self.close_main(main)


class MessageOrderTest(StartUpWindowTestCase):
    with_window_manager = True

    def test_catalogue_box_first_even_when_the_membership_answer_comes_first(self):
        self.post("faults", {"getEPlugin": {"hold": True, "json": {"code": 500}},
                             "getVipInfo": {"json": {"code": 1}}})
        main = self.start_program()
        session.wait_until(lambda: {"getEPlugin", "getVipInfo"} <= set(self.service.endpoints()),
                           what="both calls")
        # The membership's failure is in, the catalogue's answer held: no box yet.
        self.x.wait_drawn(main, BUSY_NOTE_AREA, "the note of what the window waits for")
        self.assertEqual(self.x.windows_named(MESSAGE_TITLE), [])
        self.post("release")
        pictures = []
        for _ in range(2):
            box = self.x.wait_window(MESSAGE_TITLE)
            self.assertEqual(session.transient_for(self.x, box), main)
            pictures.append(self.box_picture(box))
            self.answer(box)
        session.wait_until(lambda: not self.drawn(main, BUSY_NOTE_AREA), what="the waiting note to go")
        self.assertEqual(self.x.windows_named(MESSAGE_TITLE), [])
        self.assertNotEqual(pictures[0], pictures[1])

        # "刷新插件" against the same failure shows "获取插件列表失败！" alone: the same box as
        # the first one of the sequence.
        self.post("faults", {"getEPlugin": {"json": {"code": 500}}})
        self.x.click(main, *REFRESH_BUTTON)
        box = self.x.wait_window(MESSAGE_TITLE)
        self.assertEqual(self.box_picture(box), pictures[0], "the catalogue's box did not come first")
        self.answer(box)
        self.close_main(main)


class WindowGeometryTest(StartUpWindowTestCase):
    with_window_manager = True

    def add_servers(self, count):
        for i in range(count):
            os.makedirs(os.path.join(self.game, "Servers", f"Extra{i:02}"))

    def test_every_control_inside_at_the_default_size_and_the_lists_grow_with_the_window(self):
        self.add_servers(30)
        main = self.start_program()
        self.wait_sequence_end(main)
        # The window's inside holds the form's right- and bottom-most controls, and its frame is
        # wholly on the screen. (Each control's place within the window is checked offscreen.)
        _, _, width, height = self.x.geometry(main)
        self.assertGreaterEqual(width, FORM_RIGHT)
        self.assertGreaterEqual(height, SERVER_GROUP_BOTTOM + 2)
        left, top, frame_width, frame_height = session.frame_of(self.x, main)
        self.assertTrue(left >= 0 and top >= 0 and left + frame_width <= 1280 and top + frame_height <= 1024,
                        (left, top, frame_width, frame_height))

        # Grown, the server list fills the new space with its rows: the name column far below
        # the form's lower edge shows text.
        self.x.run("xdotool", "windowsize", str(main), "1200", "950")
        session.wait_until(lambda: self.x.geometry(main)[2:] == (1200, 950), what="the resized window")
        self.x.wait_drawn(main, (6 + 5 + 4, 950 - 200, 120, 150), "server rows in the grown list")
        self.close_main(main)


class KeyboardMenuTest(StartUpWindowTestCase):
    def test_menu_key_and_shift_f10_open_the_menu_on_the_selected_row(self):
        main = self.start_program()
        self.wait_sequence_end(main)
        # From the path field, Tab passes "选择路径" and reaches the server list; Down selects.
        self.x.click(main, *PATH_EDIT)
        self.x.key("Tab", "Tab", "Down")
        for keys in (["Menu"], ["shift+F10"]):
            with self.subTest(keys=keys):
                self.x.key(*keys)
                menu = session.wait_until(lambda: session.program_popup(self.x), what="the server menu")
                _, menu_top, _, _ = self.x.geometry(menu)
                _, main_top, _, main_height = self.x.geometry(main)
                # Beside the list's rows, in the window's lower part.
                self.assertGreater(menu_top, main_top + 334)
                self.assertLess(menu_top, main_top + main_height)
                self.x.key("Escape")
                session.wait_until(lambda: session.program_popup(self.x) is None, what="the menu to close")
        # The menu opens on its first item, "填写服务器秘钥": Return alone opens the key window
        # for the row the keyboard chose.
        self.x.key("Menu")
        session.wait_until(lambda: session.program_popup(self.x), what="the server menu")
        self.x.key("Return")
        key_window = self.x.wait_window("填写服务器秘钥")
        self.x.key("Escape")
        self.x.wait_gone(key_window)
        self.close_main(main)


if __name__ == "__main__":
    unittest.main()
