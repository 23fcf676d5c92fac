#!/usr/bin/env python3
"""Lays out the demo: a program directory of its own (so its Config stays apart from any real
settings) and a sample game directory that matches the stand-in service's sample data.

    make_demo.py DEMO_DIR PROGRAM SERVICE_HOST

DEMO_DIR/program/  a copy of PROGRAM with Config/Config.ini pointing at SERVICE_HOST
DEMO_DIR/game/     Unturned.exe, Servers/ with three servers, Modules/TovLib/ with both files
An existing demo keeps its settings file (what the user saved there stays), but the service
address is brought up to date.
"""

import os
import shutil
import sys

DEMO_APPID = "10001"
DEMO_APPKEY = "demo0appkey0secret"

PLUGIN_FILE = ('<?xml version="1.0" encoding="utf-8"?>\r\n<PluginsManager>\r\n'
               "  <appid>{appid}</appid>\r\n  <appkey>{appkey}</appkey>\r\n"
               "  <serverKey>{key}</serverKey>\r\n</PluginsManager>")


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def make_game(game):
    write(os.path.join(game, "Unturned.exe"), b"")
    servers = os.path.join(game, "Servers")
    # One server with a key the stand-in knows, one with an empty key, one without the file.
    write(os.path.join(servers, "Main", "Rocket", "Rocket.Velmora.Plugins.xml"),
          PLUGIN_FILE.format(appid=DEMO_APPID, appkey=DEMO_APPKEY, key="srvkey01").encode())
    write(os.path.join(servers, "PvP", "Rocket", "Rocket.Velmora.Plugins.xml"),
          PLUGIN_FILE.format(appid=DEMO_APPID, appkey=DEMO_APPKEY, key="").encode())
    os.makedirs(os.path.join(servers, "Test"), exist_ok=True)
    tovlib = os.path.join(game, "Modules", "TovLib")
    write(os.path.join(tovlib, "Rocket.TovLib.dll"), b"MZ")
    write(os.path.join(tovlib, "Rocket.tovlib.module"),
          '{"Name": "TovLib", "Version": "1.2.3.4"}'.encode("utf-8"))


def settings_text(game, host):
    return ("[账户信息]\r\nAPPID={}\r\nAPPKEY={}\r\n[游戏目录]\r\n路径={}\r\n[插件服务]\r\n地址={}\r\n"
            .format(DEMO_APPID, DEMO_APPKEY, game + os.sep, host))


def update_service_host(path, host):
    lines = open(path, "rb").read().decode("gbk", "surrogateescape").split("\r\n")
    lines = [("地址=" + host) if line.startswith("地址=") else line for line in lines]
    write(path, "\r\n".join(lines).encode("gbk", "surrogateescape"))


def main():
    demo, program, host = sys.argv[1:4]
    demo = os.path.abspath(demo)
    game = os.path.join(demo, "game")
    make_game(game)
    program_dir = os.path.join(demo, "program")
    os.makedirs(program_dir, exist_ok=True)
    shutil.copy2(program, os.path.join(program_dir, os.path.basename(program)))
    settings = os.path.join(program_dir, "Config", "Config.ini")
    if os.path.exists(settings):
        update_service_host(settings, host)
    else:
        write(settings, settings_text(game, host).encode("gbk"))
    print(os.path.join(program_dir, os.path.basename(program)))


if __name__ == "__main__":
    main()
