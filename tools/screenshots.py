#!/usr/bin/env python3
"""Screenshots of the program's windows for the README, taken under a private Xvfb display
against the stand-in service and a sample game directory.

    screenshots.py PROGRAM X_CLOSE_WINDOW OUTPUT_DIR

Writes main-window.png, server-key-window.png and server-plugin-window.png.
"""

import os
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "program"))
os.environ.setdefault("UPM_SOURCE_DIR", ROOT)
if len(sys.argv) == 4:
    os.environ["UPM_PROGRAM"] = os.path.abspath(sys.argv[1])
import session  # noqa: E402

# Inside the main window: the server list's first row and an empty place below the rows.
SERVER_ROW = (71, 384)
SERVER_LIST_EMPTY_SPACE = (411, 472)
KEY_CANCEL = (248, 64)
PLUGIN_ROW = (36, 96)


def shoot(x, window, path):
    time.sleep(0.5)  # let the window finish painting
    x.run("import", "-window", str(window), path)
    print("wrote", path)


def open_server_menu_item(x, main, item):
    x.click(main, *SERVER_ROW)
    x.type("Main")
    x.click(main, *SERVER_LIST_EMPTY_SPACE, button=3)
    time.sleep(0.3)
    x.key(*(["Down"] * item), "Return")


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    close_tool, out = os.path.abspath(sys.argv[2]), os.path.abspath(sys.argv[3])
    os.makedirs(out, exist_ok=True)
    root = session.TempRoot()
    display = service = program = None
    try:
        display = session.Display()
        service = session.Service(root.path)
        game = os.path.join(root.path, "game")
        session.make_game(game)
        settings = session.settings_text(service.host, session.DEMO_APPID, session.DEMO_APPKEY, game + "/")
        program_dir = session.ProgramDir(root.path, settings)
        program = session.Program(program_dir, display.env())
        x = session.X(display)
        main_window = x.wait_window(session.MAIN_TITLE)
        session.wait_until(lambda: len(service.requests()) >= 4, what="the start-up calls")
        shoot(x, main_window, os.path.join(out, "main-window.png"))

        open_server_menu_item(x, main_window, 1)
        key_window = x.wait_window("填写服务器秘钥")
        shoot(x, key_window, os.path.join(out, "server-key-window.png"))
        x.click(key_window, *KEY_CANCEL)
        x.wait_gone(key_window)

        open_server_menu_item(x, main_window, 2)
        plugins = x.wait_window("服务器插件管理")
        session.wait_until(lambda: service.endpoints()[-1:] == ["getEPlugin"], what="the server's plugins")
        x.click(plugins, *PLUGIN_ROW)
        shoot(x, plugins, os.path.join(out, "server-plugin-window.png"))
        subprocess.run([close_tool, str(plugins)], env=x.env, check=True)
        x.wait_gone(plugins)
        subprocess.run([close_tool, str(main_window)], env=x.env, check=True)
        program.wait()
    finally:
        for part in (program, service, display):
            if part:
                part.close()
        root.close()


if __name__ == "__main__":
    main()
