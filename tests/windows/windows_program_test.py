"""The Windows programs of the zip under Wine, as a user on Windows starts them: unzipped into a
folder of their own, nothing else on the search path, in a fresh Wine prefix. Judged by their
effects only (files, the stand-in service's record, windows on a private X display)."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "program"))
import session  # noqa: E402
from session import MAIN_TITLE, MESSAGE_TITLE, DEMO_APPID, DEMO_APPKEY  # noqa: E402

BUILD_DIR = os.environ.get("UPM_BUILD_DIR", "")
PREFIX = os.environ.get("UPM_WINDOWS_PREFIX", "")
SOURCE_DIR = session.SOURCE_DIR
WINE_WAIT = 60  # a fresh Wine prefix's first window takes longer than a Linux program's

# Inside the main window and the key window: the form's positions, as the Linux tests use them.
SAVE_BUTTON = (478 + 360 + 32, 1 + 25 + 208 + 16)
SERVER_LIST_FIRST_ROW = (6 + 5 + 60, 1 + 334 + 17 + 32)
KEY_EDIT = (88 + 150, 18 + 10)
KEY_SAVE = (304 + 40, 48 + 16)
KEY_CANCEL = (208 + 40, 48 + 16)
CHOOSE_BUTTON = (448 + 40, 1 + 279 + 16)
# Areas that hold only their background until the answers are in: the catalogue's first row, the
# server list's first row, the membership date after its caption.
CATALOGUE_FIRST_ROW = (6 + 3 + 3, 1 + 25 + 40 + 24 + 2, 300, 12)
SERVER_LIST_FIRST_ROW_AREA = (6 + 5 + 3, 1 + 334 + 17 + 24 + 2, 300, 12)
MEMBERSHIP_DATE = (478 + 8 + 206, 1 + 25 + 100, 60, 16)


def windows_path(path):
    """A Linux path as Wine shows it to a Windows program (the Linux root is drive Z:)."""
    return "Z:" + path.replace("/", "\\")


def make_wine_prefix(folder, env):
    """A fresh prefix; a null graphics driver unless a display is named."""
    env = dict(env, WINEPREFIX=folder, WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=")
    subprocess.run(["wineboot", "-i"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   check=True, timeout=300)
    if "DISPLAY" not in env:
        subprocess.run(["wine", "reg", "add", r"HKCU\Software\Wine\Drivers", "/v", "Graphics", "/t", "REG_SZ",
                        "/d", "null", "/f"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       check=True, timeout=120)
    subprocess.run(["wineserver", "-w"], env=env, timeout=120)
    return env


def clean_env(**extra):
    """The environment a program gets: no Wine search path, no display unless given."""
    env = {k: v for k, v in os.environ.items()
           if k not in ("DISPLAY", "WAYLAND_DISPLAY", "WINEPATH", "WINEPREFIX", "WINEDEBUG")
           and not k.startswith("QT_")}
    env.update(extra)
    return env


class Unzipped:
    """The zip made from this build by tools/windows-zip/package.sh, unzipped once per run."""
    folder = None

    @classmethod
    def get(cls):
        if cls.folder is None:
            if not BUILD_DIR or not PREFIX:
                raise AssertionError("UPM_BUILD_DIR and UPM_WINDOWS_PREFIX must name the build")
            work = tempfile.mkdtemp(prefix="upm-zip-")
            zip_path = os.path.join(work, "unturned-plugin-manager-win64.zip")
            subprocess.run(["bash", os.path.join(SOURCE_DIR, "tools", "windows-zip", "package.sh"), BUILD_DIR,
                            PREFIX, zip_path], check=True, stdout=subprocess.DEVNULL, timeout=300)
            with zipfile.ZipFile(zip_path) as z:
                z.extractall(work)
            cls.folder = os.path.join(work, "unturned-plugin-manager-win64")
            for name in os.listdir(cls.folder):
                if name.endswith(".exe"):
                    os.chmod(os.path.join(cls.folder, name), 0o755)
        return cls.folder


class WineProgram:
    def __init__(self, env, folder, name, *args):
        self.env = env
        self.log = open(os.path.join(os.path.dirname(env["WINEPREFIX"]), name + ".log"), "wb")
        self.process = subprocess.Popen(["wine", os.path.join(folder, name), *args], env=env, cwd=folder,
                                        stdout=self.log, stderr=subprocess.STDOUT)

    def close(self):
        subprocess.run(["wineserver", "-k"], env=self.env, timeout=60)
        try:
            self.process.wait(timeout=30)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        self.log.close()


class ZipTest(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="upm-wine-")
        self.addCleanup(shutil.rmtree, self.root, True)

    def test_each_program_starts_from_the_unzipped_folder_with_nothing_else_on_its_path(self):
        folder = os.path.join(self.root, "program")
        shutil.copytree(Unzipped.get(), folder)
        env = make_wine_prefix(os.path.join(self.root, "wine"), clean_env())
        self.addCleanup(subprocess.run, ["wineserver", "-k"], env=env, timeout=60)
        # The command line: its help, with exit code 0 (a missing DLL stops it before main).
        cli = subprocess.run(["wine", os.path.join(folder, "unturned-plugin-manager-cli.exe"), "--help"],
                             env=env, cwd=folder, capture_output=True, timeout=WINE_WAIT)
        self.assertEqual(cli.returncode, 0, cli.stderr.decode(errors="replace"))
        self.assertIn(b"unturned-plugin-manager-cli", cli.stdout)
        # The window program on Qt's Windows platform: past QApplication (which needs the platform
        # plugin, or the program says so and ends) it makes its Config folder beside itself.
        program = WineProgram(env, folder, "unturned-plugin-manager.exe")
        self.addCleanup(program.close)
        config = os.path.join(folder, "Config")
        session.wait_until(lambda: os.path.isdir(config) or program.process.poll() is not None, WINE_WAIT,
                           "the Config folder")
        self.assertTrue(os.path.isdir(config))
        self.assertIsNone(program.process.poll(), "the window program ended")

    def test_zip_holds_the_programs_their_libraries_and_nothing_else(self):
        names = set()
        for folder, _, files in os.walk(Unzipped.get()):
            for name in files:
                names.add(os.path.relpath(os.path.join(folder, name), Unzipped.get()))
        for wanted in ("unturned-plugin-manager.exe", "unturned-plugin-manager-cli.exe", "README.txt",
                       "qtbase_zh_CN.qm", "platforms/qwindows.dll", "styles/qwindowsvistastyle.dll",
                       "imageformats/qico.dll", "Qt6Core.dll", "icudt72.dll"):
            self.assertIn(wanted, names)
        # Only what runs: no tools, no test library, no import libraries.
        extra = [n for n in names if not n.endswith((".exe", ".dll", ".qm", ".txt"))]
        self.assertEqual(extra, [])
        self.assertNotIn("Qt6Test.dll", names)
        self.assertEqual(sorted(n for n in names if n.endswith(".exe")),
                         ["unturned-plugin-manager-cli.exe", "unturned-plugin-manager.exe"])


class DesktopTest(unittest.TestCase):
    """The demo's layout under Wine on a private X display with openbox."""

    def answer_boxes(self, count):
        """Answers that many message boxes, one after the other, each with Enter."""
        for _ in range(count):
            box = self.x.wait_window(MESSAGE_TITLE, WINE_WAIT)
            self.x.focus(box)
            self.x.key("Return")
            self.x.wait_gone(box)

    def test_main_window_key_window_and_the_settings_bytes(self):
        session.set_up_desktop(self, ("xdotool", "xwininfo", "import"), with_window_manager=True)
        folder = os.path.join(self.root.path, "program")
        shutil.copytree(Unzipped.get(), folder)
        game = windows_path(self.game) + "\\"
        settings = session.settings_text(self.service.host, DEMO_APPID, DEMO_APPKEY, game)
        os.makedirs(os.path.join(folder, "Config"))
        settings_path = os.path.join(folder, "Config", "Config.ini")
        with open(settings_path, "wb") as f:
            f.write(settings)
        env = make_wine_prefix(os.path.join(self.root.path, "wine"), clean_env(DISPLAY=self.display.name))
        program = WineProgram(env, folder, "unturned-plugin-manager.exe")
        self.addCleanup(program.close)

        main = self.x.wait_window(MAIN_TITLE, WINE_WAIT)
        session.wait_until(lambda: len(self.service.requests()) >= 4, WINE_WAIT, "the start-up calls")
        endpoints = [r["endpoint"] for r in self.service.requests()]
        self.assertEqual(sorted(endpoints[2:]), ["getEPlugin", "getVipInfo"])
        self.x.wait_drawn(main, CATALOGUE_FIRST_ROW, "the catalogue in its list")
        self.x.wait_drawn(main, SERVER_LIST_FIRST_ROW_AREA, "the server list")
        self.x.wait_drawn(main, MEMBERSHIP_DATE, "the membership date")
        shot = os.environ.get("UPM_WINDOWS_SHOT")
        if shot:
            self.x.run("import", "-window", str(main), shot)

        # "填写服务器秘钥" for Main: its plugin-manager file with the APPKEY in plain text.
        # A right-click on the row selects it and opens the menu ("Main" sorts first).
        before = self.x.mapped_windows()
        self.x.click(main, *SERVER_LIST_FIRST_ROW, button=3)
        self.x.wait_new_window(before, "the context menu")
        self.x.key("Down", "Return")
        key_window = self.x.wait_window("填写服务器秘钥", WINE_WAIT)
        self.x.click(key_window, *KEY_EDIT)
        self.x.key("ctrl+a")
        self.x.type("srvkey02")
        self.x.click(key_window, *KEY_SAVE)
        # "保存成功！", then the warning that the file holds the APPKEY readable by others (under
        # Wine every file's access list names Everyone).
        self.answer_boxes(2)
        plugin_file = os.path.join(self.game, "Servers", "Main", "Rocket", "Rocket.Velmora.Plugins.xml")
        self.assertEqual(open(plugin_file, "rb").read().decode("utf-8"),
                         session.PLUGIN_FILE.format(appid=DEMO_APPID, appkey=DEMO_APPKEY, key="srvkey02"))
        self.x.click(key_window, *KEY_CANCEL)
        self.x.wait_gone(key_window)

        # "保存配置": the same bytes as the Linux program writes for it, the APPKEY aside (protected
        # for the Windows user instead of by the Linux key file).
        self.x.click(main, *SAVE_BUTTON)
        self.answer_boxes(1)
        written = open(settings_path, "rb").read()
        appkey = session.read_settings(settings_path)["账户信息"]["APPKEY"]
        self.assertTrue(appkey.startswith("dpapi1:"), appkey)
        self.assertNotIn(DEMO_APPKEY.encode(), written)
        self.assertEqual(written, session.settings_text(self.service.host, DEMO_APPID, appkey, game))

    def test_game_directory_through_the_native_file_dialog(self):
        """"选择路径" opens Windows' own file dialog (Wine's); the Unturned.exe typed into its name
        field makes the game directory, stored as Windows writes paths: backslashes to its end."""
        session.set_up_desktop(self, ("xdotool", "xwininfo", "import"), with_window_manager=True)
        folder = os.path.join(self.root.path, "program")
        shutil.copytree(Unzipped.get(), folder)
        os.makedirs(os.path.join(folder, "Config"))
        settings_path = os.path.join(folder, "Config", "Config.ini")
        with open(settings_path, "wb") as f:
            f.write(session.settings_text(self.service.host, DEMO_APPID, DEMO_APPKEY, windows_path(self.game) + "\\"))
        # Another game directory, so the dialog's answer is what counts (in ASCII: xdotool's typing
        # of other characters does not reach Wine's windows whole).
        chosen = os.path.join(self.root.path, "other game")
        session.make_game(chosen)
        env = make_wine_prefix(os.path.join(self.root.path, "wine"), clean_env(DISPLAY=self.display.name))
        program = WineProgram(env, folder, "unturned-plugin-manager.exe")
        self.addCleanup(program.close)

        main = self.x.wait_window(MAIN_TITLE, WINE_WAIT)
        # After the start-up calls, whose answers are drawn in the window.
        session.wait_until(lambda: len(self.service.requests()) >= 4, WINE_WAIT, "the start-up calls")
        self.x.wait_drawn(main, MEMBERSHIP_DATE, "the membership date")
        self.x.click(main, *CHOOSE_BUTTON)
        dialog = self.x.wait_window("请选择Unturned根目录", WINE_WAIT)
        self.x.focus(dialog)
        self.x.type(windows_path(os.path.join(chosen, "Unturned.exe")))
        self.x.key("Return")
        try:
            self.x.wait_gone(dialog)
        except AssertionError:
            self.x.keep_screen("file-dialog")
            raise
        wanted = windows_path(chosen) + "\\"

        def stored_directory():
            try:
                return session.read_settings(settings_path).get("游戏目录", {}).get("路径")
            except FileNotFoundError:  # in the moment Wine's ReplaceFileW swaps the files
                return None
        session.wait_until(lambda: stored_directory() == wanted, WINE_WAIT,
                           "the chosen game directory in the settings file")
        appkey = session.read_settings(settings_path)["账户信息"]["APPKEY"]
        self.assertEqual(open(settings_path, "rb").read(),
                         session.settings_text(self.service.host, DEMO_APPID, appkey, wanted))



if __name__ == "__main__":
    unittest.main()
