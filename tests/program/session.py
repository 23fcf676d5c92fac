"""What the whole-program tests share: a private X display, the stand-in plugin service, a
program directory of the program's own, and the X tools that drive and read its windows.

The built program is run as a separate process, exactly as a user starts it; the tests look only
at its effects (files, the service's record of requests, windows on the display, the clipboard).
"""

import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import urllib.request

SOURCE_DIR = os.environ.get("UPM_SOURCE_DIR") or os.path.abspath(
    os.path.join(os.path.dirname(__file__), "..", ".."))
PROGRAM = os.environ.get("UPM_PROGRAM", "")
SERVICE = os.path.join(SOURCE_DIR, "tools", "plugin_service.py")
DEMO_APPID = "10001"
DEMO_APPKEY = "demo0appkey0secret"
MAIN_TITLE = "Unturned插件管理软件"
MESSAGE_TITLE = "信息："
PLUGIN_FILE = ('<?xml version="1.0" encoding="utf-8"?>\r\n<PluginsManager>\r\n'
               "  <appid>{appid}</appid>\r\n  <appkey>{appkey}</appkey>\r\n"
               "  <serverKey>{key}</serverKey>\r\n</PluginsManager>")
WAIT_SECONDS = 20


def wait_until(condition, seconds=WAIT_SECONDS, what="condition"):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(0.05)
    raise AssertionError("gave up waiting for " + what)


def require_tool(name):
    if shutil.which(name) is None:
        raise AssertionError(name + " is not installed (./dev test installs it)")


class Display:
    """A private Xvfb server; -displayfd lets it pick a free display number itself."""

    def __init__(self, width=1280, height=1024):
        require_tool("Xvfb")
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{width}x{height}x24",
             "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as pipe:
            number = pipe.readline().strip()
        if not number:
            self.process.kill()
            raise AssertionError("Xvfb did not start")
        self.name = ":" + number

    def env(self):
        return {"DISPLAY": self.name}

    def close(self):
        self.process.terminate()
        self.process.wait(timeout=10)


class Service:
    """tools/plugin_service.py on a free loopback port."""

    def __init__(self, folder):
        port_file = os.path.join(folder, "service.port")
        self.log = open(os.path.join(folder, "service.log"), "wb")
        self.process = subprocess.Popen(
            [sys.executable, SERVICE, "--port", "0", "--port-file", port_file],
            stdout=self.log, stderr=subprocess.STDOUT)
        wait_until(lambda: os.path.exists(port_file) or self.process.poll() is not None,
                   what="the stand-in service")
        if self.process.poll() is not None:
            raise AssertionError("the stand-in service did not start")
        with open(port_file) as f:
            self.port = int(f.read())
        self.host = f"127.0.0.1:{self.port}"

    def requests(self):
        with urllib.request.urlopen(f"http://{self.host}/_test/requests", timeout=10) as answer:
            return json.loads(answer.read().decode("utf-8"))

    def endpoints(self):
        return [r["endpoint"] for r in self.requests()]

    def close(self):
        self.process.terminate()
        self.process.wait(timeout=10)
        self.log.close()


def free_port_nobody_listens_on():
    import socket
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Listener:
    """Counts the connections made to a loopback port and closes each at once; counts nothing
    when the port is taken already."""

    def __init__(self, port):
        import socket
        import threading
        self.count = 0
        self.socket = socket.socket()
        try:
            self.socket.bind(("127.0.0.1", port))
        except OSError:
            self.socket.close()
            self.socket = None
            return
        self.socket.listen(8)
        self.thread = threading.Thread(target=self.accept, daemon=True)
        self.thread.start()

    def accept(self):
        while True:
            try:
                connection, _ = self.socket.accept()
            except OSError:
                return
            self.count += 1
            connection.close()

    def connections(self):
        return self.count

    def close(self):
        if self.socket is not None:
            import socket
            try:
                self.socket.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            self.socket.close()
            self.thread.join(timeout=10)
            self.socket = None


def settings_text(service_host, appid="", appkey="", game=""):
    """The settings file's bytes; a service_host of None leaves the service unset."""
    lines = []
    if appid or appkey:
        lines += ["[账户信息]", "APPID=" + appid, "APPKEY=" + appkey]
    if game:
        lines += ["[游戏目录]", "路径=" + game]
    if service_host is not None:
        lines += ["[插件服务]", "地址=" + service_host]
    return ("\r\n".join(lines) + "\r\n").encode("gbk")


def read_settings(path):
    """Section -> {key: value} from the program's INI text (code page 936, CR LF)."""
    sections, current = {}, None
    with open(path, "rb") as f:
        text = f.read().decode("gbk")
    for line in text.split("\r\n"):
        if line.startswith("[") and line.endswith("]"):
            current = sections.setdefault(line[1:-1], {})
        elif "=" in line and current is not None:
            key, _, value = line.partition("=")
            current[key] = value
    return sections


def make_game(game, main_key="srvkey01"):
    """A game directory like the demo's: two servers with plugin-manager files, one without."""
    def write(path, data):
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
    write(os.path.join(game, "Unturned.exe"), b"")
    servers = os.path.join(game, "Servers")
    write(os.path.join(servers, "Main", "Rocket", "Rocket.Velmora.Plugins.xml"),
          PLUGIN_FILE.format(appid=DEMO_APPID, appkey=DEMO_APPKEY, key=main_key).encode())
    write(os.path.join(servers, "PvP", "Rocket", "Rocket.Velmora.Plugins.xml"),
          PLUGIN_FILE.format(appid=DEMO_APPID, appkey=DEMO_APPKEY, key="").encode())
    os.makedirs(os.path.join(servers, "Test"), exist_ok=True)
    tovlib = os.path.join(game, "Modules", "TovLib")
    write(os.path.join(tovlib, "Rocket.TovLib.dll"), b"MZ")
    write(os.path.join(tovlib, "Rocket.tovlib.module"), b'{"Name": "TovLib", "Version": "1.2.3.4"}')


class ProgramDir:
    """A folder holding a copy of the built program, so its Config/ is the test's own."""

    def __init__(self, root, settings=None):
        if not PROGRAM or not os.path.isfile(PROGRAM):
            raise AssertionError("UPM_PROGRAM must name the built program")
        self.folder = os.path.join(root, "program")
        os.makedirs(self.folder)
        self.executable = os.path.join(self.folder, os.path.basename(PROGRAM))
        shutil.copy2(PROGRAM, self.executable)
        self.config = os.path.join(self.folder, "Config")
        self.settings = os.path.join(self.config, "Config.ini")
        if settings is not None:
            os.makedirs(self.config)
            with open(self.settings, "wb") as f:
                f.write(settings)
        self.home = os.path.join(root, "home")
        self.xdg = os.path.join(self.home, "xdg")
        os.makedirs(self.home)


class Program:
    """One run of the program; stderr is kept for the tests that read it."""

    def __init__(self, program_dir, display_env, as_user=None):
        env = {k: v for k, v in os.environ.items()
               if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
        env.update(display_env)
        env.update({"XDG_CONFIG_HOME": program_dir.xdg, "HOME": program_dir.home,
                    "LANG": "C.UTF-8", "LC_ALL": "C.UTF-8"})
        self.stderr_path = os.path.join(program_dir.home, "stderr.txt")
        self.stderr = open(self.stderr_path, "wb")
        ids = {"user": as_user[0], "group": as_user[1], "extra_groups": []} if as_user else {}
        self.process = subprocess.Popen([program_dir.executable], env=env, cwd=program_dir.home,
                                        stdout=subprocess.DEVNULL, stderr=self.stderr, **ids)

    def wait(self, seconds=WAIT_SECONDS):
        code = self.process.wait(timeout=seconds)
        self.stderr.close()
        return code

    def error_text(self):
        return open(self.stderr_path, "rb").read().decode("utf-8", "replace")

    def close(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        if not self.stderr.closed:
            self.stderr.close()


def unprivileged_user():
    """(uid, gid) of "nobody", for runs where root would write through any permission."""
    import pwd
    entry = pwd.getpwnam("nobody")
    return entry.pw_uid, entry.pw_gid


class X:
    """xdotool, xwininfo, xprop and xclip on one display."""

    def __init__(self, display):
        self.env = dict(os.environ, DISPLAY=display.name)

    def run(self, *command, check=True):
        result = subprocess.run(list(command), env=self.env, capture_output=True, timeout=30)
        if check and result.returncode != 0:
            raise AssertionError(" ".join(command) + " failed: " + result.stderr.decode(errors="replace"))
        return result.stdout.decode("utf-8", "replace")

    def windows_named(self, title):
        """Visible windows whose title is exactly title."""
        found = self.run("xdotool", "search", "--onlyvisible", "--name", "^" + title + "$", check=False)
        return [int(w) for w in found.split()]

    def wait_window(self, title, seconds=WAIT_SECONDS):
        try:
            return wait_until(lambda: (self.windows_named(title) or [None])[-1], seconds, "window " + title)
        except AssertionError:
            self.keep_screen("missing-" + title)
            raise

    def keep_screen(self, name):
        """The whole screen as a PNG in UPM_FAILURE_SHOTS, to see what a failed wait met."""
        folder = os.environ.get("UPM_FAILURE_SHOTS")
        if folder and shutil.which("import"):
            os.makedirs(folder, exist_ok=True)
            self.run("import", "-window", "root", os.path.join(folder, name + ".png"), check=False)

    def wait_gone(self, window, seconds=WAIT_SECONDS):
        wait_until(lambda: window not in self.visible_windows(), seconds, "window to close")

    def visible_windows(self):
        found = self.run("xdotool", "search", "--onlyvisible", "--name", ".", check=False)
        return [int(w) for w in found.split()]

    def mapped_windows(self):
        """Every visible window, untitled ones (such as a popup menu) included."""
        found = self.run("xdotool", "search", "--onlyvisible", "--class", ".", check=False)
        return set(int(w) for w in found.split())

    def wait_new_window(self, before, what, seconds=WAIT_SECONDS):
        """A window mapped since before (a set of mapped_windows()) was taken."""
        return wait_until(lambda: sorted(self.mapped_windows() - before), seconds, what)

    def colours_in(self, window, area):
        """How many colours the window shows in area (x, y, width, height)."""
        x, y, width, height = area
        shot = subprocess.run(["import", "-window", str(window), "-crop", f"{width}x{height}+{x}+{y}", "+repage",
                               "ppm:-"], env=self.env, capture_output=True, timeout=30).stdout
        # Binary PPM: "P6", the size, the maximum value, each on a line of its own, then RGB bytes.
        pixels = shot.split(b"\n", 3)[3] if shot.startswith(b"P6") else b""
        return len({pixels[i:i + 3] for i in range(0, len(pixels), 3)})

    def wait_drawn(self, window, area, what, seconds=WAIT_SECONDS):
        """Until the area holds more than its background: something was drawn there."""
        require_tool("import")
        try:
            wait_until(lambda: self.colours_in(window, area) > 1, seconds, what)
        except AssertionError:
            self.keep_screen("not-drawn")
            raise

    def geometry(self, window):
        """(x, y, width, height) of a window on the screen."""
        info = self.run("xwininfo", "-id", str(window))
        values = {}
        for line in info.splitlines():
            key, _, value = line.strip().partition(":")
            values[key] = value.strip()
        return (int(values["Absolute upper-left X"]), int(values["Absolute upper-left Y"]),
                int(values["Width"]), int(values["Height"]))

    def title(self, window):
        return self.run("xdotool", "getwindowname", str(window)).strip()

    def focus(self, window):
        self.run("xdotool", "windowfocus", "--sync", str(window))

    def click(self, window, x, y, button=1):
        """A real pointer click at x, y inside window."""
        left, top, _, _ = self.geometry(window)
        self.run("xdotool", "mousemove", "--sync", str(left + x), str(top + y))
        self.run("xdotool", "click", str(button))

    def type(self, text):
        self.run("xdotool", "type", "--delay", "20", text)

    def key(self, *keys):
        self.run("xdotool", "key", "--delay", "50", *keys)

    def clipboard(self):
        return self.run("xclip", "-o", "-selection", "clipboard", check=False)

    def close_window(self, window):
        """What the window manager's close button sends: WM_DELETE_WINDOW."""
        self.run("xdotool", "windowclose", str(window), check=False)


class TempRoot:
    def __init__(self):
        self.path = tempfile.mkdtemp(prefix="upm-program-")

    def close(self):
        # A read-only program directory must be made writable again before it can go.
        for folder, _, _ in os.walk(self.path):
            os.chmod(folder, 0o755)
        shutil.rmtree(self.path, ignore_errors=True)


class WindowManager:
    """openbox on a display, for the tests that need real frames, owners and iconified windows."""

    def __init__(self, display, folder):
        require_tool("openbox")
        self.x = X(display)
        # A configuration folder of the test's own, so no user's openbox settings take part.
        env = dict(os.environ, DISPLAY=display.name, HOME=folder, XDG_CONFIG_HOME=folder)
        self.process = subprocess.Popen(["openbox"], env=env, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        wait_until(lambda: self.process.poll() is not None or "window id #" in self.x.run(
            "xprop", "-root", "_NET_SUPPORTING_WM_CHECK", check=False), what="openbox")
        if self.process.poll() is not None:
            raise AssertionError("openbox did not start")

    def close(self):
        self.process.terminate()
        self.process.wait(timeout=10)


def set_up_desktop(case, tools, with_window_manager):
    """What a whole-program window test stands on, each closed by the case's clean-up: a temporary
    root, a private display (with openbox when asked), the stand-in service and a game directory.
    Sets case.root, .display, .x, .wm (or None), .service and .game."""
    case.root = TempRoot()
    case.addCleanup(case.root.close)
    case.display = Display()
    case.addCleanup(case.display.close)
    case.x = X(case.display)
    for tool in tools:
        require_tool(tool)
    case.wm = None
    if with_window_manager:
        wm_home = os.path.join(case.root.path, "wm")
        os.makedirs(wm_home)
        case.wm = WindowManager(case.display, wm_home)
        case.addCleanup(case.wm.close)
    case.service = Service(case.root.path)
    case.addCleanup(case.service.close)
    case.game = os.path.join(case.root.path, "game")
    make_game(case.game)


def frame_of(x, window):
    """(x, y, width, height) of a window's outer frame: its inside grown by _NET_FRAME_EXTENTS."""
    left, top, width, height = x.geometry(window)
    extents = x.run("xprop", "-id", str(window), "_NET_FRAME_EXTENTS", check=False)
    if "=" not in extents:
        return left, top, width, height
    l, r, t, b = (int(v) for v in extents.split("=", 1)[1].split(","))
    return left - l, top - t, width + l + r, height + t + b


def transient_for(x, window):
    """The window WM_TRANSIENT_FOR names, or None."""
    text = x.run("xprop", "-id", str(window), "WM_TRANSIENT_FOR", check=False)
    return int(text.split("#", 1)[1], 16) if "#" in text else None


def wm_state(x, window):
    """"Normal", "Iconic" or "Withdrawn" as WM_STATE says."""
    text = x.run("xprop", "-id", str(window), "WM_STATE", check=False)
    for line in text.splitlines():
        if "window state:" in line:
            return line.split(":", 1)[1].strip()
    return None


def window_icons(x, window):
    """The images of _NET_WM_ICON as (width, height, [ARGB pixels]) tuples."""
    text = x.run("xprop", "-id", str(window), "-notype", "32c", "_NET_WM_ICON", check=False)
    if "=" not in text:
        return []
    values = [int(v) for v in text.split("=", 1)[1].replace("\n", " ").split(",") if v.strip()]
    icons = []
    while len(values) >= 2:
        width, height = values[0], values[1]
        icons.append((width, height, values[2:2 + width * height]))
        values = values[2 + width * height:]
    return icons


def program_popup(x):
    """The program's visible popup menu (an override-redirect window), or None."""
    found = x.run("xdotool", "search", "--onlyvisible", "--class", "unturned-plugin-manager", check=False)
    for window in found.split():
        if "Override Redirect State: yes" in x.run("xwininfo", "-id", window, check=False):
            return int(window)
    return None
