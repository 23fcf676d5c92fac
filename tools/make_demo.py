#!/usr/bin/env python3
"""Lays out the demo: a program directory of its own (so its Config stays apart from any real
settings) and a sample game directory that matches the stand-in service's sample data.

    make_demo.py [--windows] DEMO_DIR PROGRAM SERVICE_HOST [RCON_PORT RCON_PASSWORD]

DEMO_DIR/program/  a copy of PROGRAM with Config/Config.ini pointing at SERVICE_HOST
                   (--windows: PROGRAM is the unzipped Windows program, run under Wine: its
                   whole folder is copied, and the game directory is named as Wine shows it, Z:\...\)
DEMO_DIR/game/     Unturned.exe, Servers/ with three servers, Modules/TovLib/ with both files
Server "Main" has RCON enabled on RCON_PORT (where the stand-in listener runs) when one is
given, "PvP" has it switched off, "Test" has no Rocket settings at all.
An existing demo keeps its settings file (what the user saved there stays), but the service
address is brought up to date.
"""

import os
import shutil
import sys
from xml.sax.saxutils import escape

DEMO_APPID = "10001"
DEMO_APPKEY = "demo0appkey0secret"

PLUGIN_FILE = ('<?xml version="1.0" encoding="utf-8"?>\r\n<PluginsManager>\r\n'
               "  <appid>{appid}</appid>\r\n  <appkey>{appkey}</appkey>\r\n"
               "  <serverKey>{key}</serverKey>\r\n</PluginsManager>")


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def rocket_settings(enabled, port, password):
    """The framework's settings file as it writes it on a server's first start."""
    return ('<?xml version="1.0" encoding="utf-8"?>\r\n'
            '<RocketSettings xmlns:xsd="http://www.w3.org/2001/XMLSchema" '
            'xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">\r\n'
            '  <RCON Enabled="{}" Port="{}" Password="{}" EnableMaxGlobalConnections="true" '
            'MaxGlobalConnections="10" EnableMaxLocalConnections="true" MaxLocalConnections="3" />\r\n'
            '  <AutomaticShutdown Enabled="false" Interval="86400" />\r\n'
            '  <LanguageCode>en</LanguageCode>\r\n'
            '  <MaxFrames>60</MaxFrames>\r\n'
            '</RocketSettings>').format("true" if enabled else "false", port, escape(password, {'"': "&quot;"}))


def make_game(game, rcon_port=None, rcon_password=None):
    write(os.path.join(game, "Unturned.exe"), b"")
    servers = os.path.join(game, "Servers")
    # One server with a key the stand-in knows, one with an empty key, one without the file.
    write(os.path.join(servers, "Main", "Rocket", "Rocket.Velmora.Plugins.xml"),
          PLUGIN_FILE.format(appid=DEMO_APPID, appkey=DEMO_APPKEY, key="srvkey01").encode())
    write(os.path.join(servers, "PvP", "Rocket", "Rocket.Velmora.Plugins.xml"),
          PLUGIN_FILE.format(appid=DEMO_APPID, appkey=DEMO_APPKEY, key="").encode())
    # Rewritten on every run: the stand-in listener's port changes each time.
    write(os.path.join(servers, "Main", "Rocket", "Rocket.config.xml"),
          rocket_settings(rcon_port is not None, rcon_port or 27115, rcon_password or "changeme").encode())
    write(os.path.join(servers, "PvP", "Rocket", "Rocket.config.xml"),
          rocket_settings(False, 27116, "changeme").encode())
    os.makedirs(os.path.join(servers, "Test"), exist_ok=True)
    tovlib = os.path.join(game, "Modules", "TovLib")
    write(os.path.join(tovlib, "Rocket.TovLib.dll"), b"MZ")
    write(os.path.join(tovlib, "Rocket.tovlib.module"),
          '{"Name": "TovLib", "Version": "1.2.3.4"}'.encode("utf-8"))


def settings_text(game, host, windows=False):
    # Wine shows the Linux root as drive Z:.
    directory = "Z:" + game.replace("/", "\\") + "\\" if windows else game + os.sep
    return ("[账户信息]\r\nAPPID={}\r\nAPPKEY={}\r\n[游戏目录]\r\n路径={}\r\n[插件服务]\r\n地址={}\r\n"
            .format(DEMO_APPID, DEMO_APPKEY, directory, host))


def update_service_host(path, host):
    lines = open(path, "rb").read().decode("gbk", "surrogateescape").split("\r\n")
    lines = [("地址=" + host) if line.startswith("地址=") else line for line in lines]
    write(path, "\r\n".join(lines).encode("gbk", "surrogateescape"))


def main():
    args = sys.argv[1:]
    windows = bool(args) and args[0] == "--windows"
    if windows:
        args = args[1:]
    demo, program, host = args[0:3]
    rcon_port = int(args[3]) if len(args) > 3 else None
    rcon_password = args[4] if len(args) > 4 else None
    demo = os.path.abspath(demo)
    game = os.path.join(demo, "game")
    make_game(game, rcon_port, rcon_password)
    program_dir = os.path.join(demo, "program")
    os.makedirs(program_dir, exist_ok=True)
    if windows:
        # The program with the DLLs and plugins beside it; the demo's own Config stays.
        shutil.copytree(os.path.dirname(os.path.abspath(program)), program_dir, dirs_exist_ok=True,
                        ignore=shutil.ignore_patterns("Config"))
    else:
        shutil.copy2(program, os.path.join(program_dir, os.path.basename(program)))
    settings = os.path.join(program_dir, "Config", "Config.ini")
    if os.path.exists(settings):
        update_service_host(settings, host)
    else:
        write(settings, settings_text(game, host, windows).encode("gbk"))
    print(os.path.join(program_dir, os.path.basename(program)))


if __name__ == "__main__":
    main()
