"""The built command line run as a process, as a user on a machine without a display runs it,
against the stand-in plugin service and a temporary game directory. The tests judge what it
prints, the exit code, the bytes it writes and the requests the service received."""

import fcntl
import json
import os
import resource
import signal
import shutil
import stat
import subprocess
import sys
import tempfile
import termios
import unittest
import urllib.request

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "program"))
import session  # noqa: E402  (the window tests' stand-in service and game directory)
import installed  # noqa: E402  (runs as an installed copy would, as root or as an ordinary user)
from cli_program import LOCALE, PROTECTED, WINDOWS, native, without_windows_form  # noqa: E402
import cli_program  # noqa: E402  (the Linux program, or the Windows one under Wine)

CLI = os.environ.get("UPM_CLI", "")
APPID, APPKEY = session.DEMO_APPID, session.DEMO_APPKEY
RELOAD = "/tovreload plugin 2"


def post(service, path, payload):
    request = urllib.request.Request(f"http://{service.host}{path}", data=json.dumps(payload).encode(),
                                     method="POST")
    with urllib.request.urlopen(request, timeout=10) as answer:
        answer.read()


def snapshot(folder):
    """Every file under the folder with its bytes, so a run that should change nothing can be checked."""
    files = {}
    for root, folders, names in os.walk(folder):
        # The per-user APPKEY key file is made on the first account save whatever its outcome
        # (as in the window program); it holds no settings.
        if root == folder and "home" in folders:
            folders.remove("home")
        for name in names:
            path = os.path.join(root, name)
            with open(path, "rb") as f:
                files[os.path.relpath(path, folder)] = f.read()
    return files


class CliCase(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cli_program.check_set_up(CLI)
        cls.service_dir = tempfile.mkdtemp(prefix="upm-cli-service-")
        cls.service = session.Service(cls.service_dir)

    @classmethod
    def tearDownClass(cls):
        cls.service.close()
        shutil.rmtree(cls.service_dir, True)

    def setUp(self):
        post(self.service, "/_test/reset", {})
        self.root = tempfile.mkdtemp(prefix="upm-cli-")
        self.addCleanup(shutil.rmtree, self.root, True)
        self.game = os.path.join(self.root, "game")
        session.make_game(self.game)
        self.home = os.path.join(self.root, "home")
        os.makedirs(self.home)
        self.config = os.path.join(self.root, "conf", "Config.ini")
        os.makedirs(os.path.dirname(self.config))
        self.write_settings(appid=APPID, appkey=APPKEY, game=native(self.game + "/"))
        self.outputs = []

    def write_settings(self, **values):
        with open(self.config, "wb") as f:
            f.write(session.settings_text(self.service.host, **values))

    def run_cli(self, *args, stdin=b"", config=True, program=None, env_changes=None, command=None):
        env = {k: v for k, v in os.environ.items() if not k.startswith("LC_") and k != "UPM_CONFIG"}
        # A plain C locale: the output must be UTF-8 all the same.
        env.update({"HOME": self.home, "XDG_CONFIG_HOME": os.path.join(self.home, "xdg"), "LANG": LOCALE})
        for key, value in (env_changes or {}).items():
            if value is None:
                env.pop(key, None)
            else:
                env[key] = value
        arguments = (["--config", native(self.config)] if config else []) + list(args)
        command = command(arguments) if command else cli_program.command(program or CLI, arguments)
        done = subprocess.run(command, input=stdin, capture_output=True, env=env, timeout=cli_program.RUN_SECONDS)
        out, err = done.stdout.decode("utf-8"), done.stderr.decode("utf-8")
        self.outputs.append(out + err)
        return done.returncode, out, err

    def endpoints(self):
        return self.service.endpoints()

    def tearDown(self):
        for output in self.outputs:
            self.assertNotIn(APPKEY, output, "the APPKEY was printed")


def rows(text):
    """The header line, then the other lines sorted: servers come in the folder's listing order."""
    lines = text.splitlines()
    return lines[:1] + sorted(lines[1:])


class CommandsTest(CliCase):
    def test_commands_print_their_columns_and_send_the_windows_requests(self):
        main, pvp, test = (native(self.game, "Servers", name) for name in ("Main", "PvP", "Test"))
        sort_then = lambda *calls: [e for call in calls for e in ("sort", call)]
        cases = [
            ("servers", ["servers"], 0, [
                "name  path" + " " * (len(main) - 4 + 2) + "key       plugin_file  rcon_port",
                f"Main  {main}  ********  true         -",
                f"PvP   {pvp}             true         -",
                f"Test  {test}            false        -"], []),
            ("servers --show-keys", ["servers", "--show-keys"], 0, [
                "name  path" + " " * (len(main) - 4 + 2) + "key       plugin_file  rcon_port",
                f"Main  {main}  srvkey01  true         -",
                f"PvP   {pvp}             true         -",
                f"Test  {test}            false        -"], []),
            ("module", ["module"], 0, ["installed  version", "true       1.2.3.4"], []),
            ("account", ["account"], 0, ["app_id  app_key_stored", "10001   true"], []),
            ("catalogue", ["catalogue"], 0, [
                "id  name      type", "", "1   传送菜单  免费", "2   新手礼包  免费", "3   商店系统  VIP",
                "4   领地保护  VIP", "5   自动公告  免费", "6   VIP特权   VIP", "free 3  paid 3"],
             sort_then("getEPlugin")),
            ("membership", ["membership"], 0, ["active  end_time", "true    2025-01-31 08:00:00"],
             sort_then("getVipInfo")),
            ("plugins", ["plugins", "Main"], 0, [
                "id  name      author      description                 enabled",
                "1   传送菜单  星河工作室  玩家之间的传送请求与回城点  是",
                "3   商店系统  星河工作室  以经验购买物品与载具        否"], sort_then("getEPlugin")),
            ("install", ["install", "2", "Main"], 0, [
                "server  ok     message", "Main    true   插件卸载成功!; 插件安装成功!"],
             sort_then("unInstallPlugin", "installPlugin", "getEPlugin")),
            ("uninstall", ["uninstall", "1", "Main"], 0, [
                "server  ok     message", "Main    true   插件卸载成功!"],
             sort_then("unInstallPlugin", "getEPlugin")),
            ("reload --print", ["reload", "2", "Main", "PvP", "--print"], 0, [
                "server  sent   command              answer", f"Main    false  {RELOAD}",
                f"PvP     false  {RELOAD}"], []),
            ("reload without RCON", ["reload", "2", "Main"], 1, [
                "server  sent   command              answer", f"Main    false  {RELOAD}"], []),
        ]
        for name, args, code, expected, calls in cases:
            with self.subTest(name):
                post(self.service, "/_test/reset", {})
                got_code, out, _ = self.run_cli(*args)
                self.assertEqual(got_code, code)
                self.assertEqual(rows(out), rows("\n".join(expected)))
                self.assertEqual(self.endpoints(), calls)

    def test_json_documents(self):
        game = self.game
        cases = [
            (["servers"], None, [
                {"name": "Main", "path": native(game, "Servers", "Main"), "key": "********", "plugin_file": True,
                 "rcon_port": None},
                {"name": "PvP", "path": native(game, "Servers", "PvP"), "key": "", "plugin_file": True,
                 "rcon_port": None},
                {"name": "Test", "path": native(game, "Servers", "Test"), "key": "", "plugin_file": False,
                 "rcon_port": None}]),
            (["module"], None, {"installed": True, "version": "1.2.3.4"}),
            (["account"], None, {"app_id": APPID, "app_key_stored": True}),
            (["game-dir"], None, {"game_dir": native(game + "/")}),
            (["membership"], None, {"active": True, "end_time": "2025-01-31 08:00:00"}),
            (["catalogue"], lambda d: (d["free"], d["paid"], d["plugins"][:2], len(d["plugins"])),
             (3, 3, [{"id": "1", "name": "传送菜单", "type": "free"}, {"id": "2", "name": "新手礼包", "type": "free"}], 6)),
            (["catalogue"], lambda d: [p["type"] for p in d["plugins"]], ["free", "free", "vip", "vip", "free", "vip"]),
            (["plugins", "Main"], lambda d: [(p["id"], p["enabled"]) for p in d], [("1", True), ("3", False)]),
            (["plugins", "Main"], lambda d: d[0], {"id": "1", "name": "传送菜单", "author": "星河工作室",
                                                   "description": "玩家之间的传送请求与回城点", "enabled": True}),
            (["install", "2", "Main"], None, [{"server": "Main", "ok": True, "message": "插件卸载成功!; 插件安装成功!",
                                               "reason": ""}]),
            (["reload", "2", "--all-servers", "--print"], None,
             [{"server": s, "sent": False, "command": RELOAD, "answer": "", "message": "", "reason": ""}
              for s in ("Main", "PvP", "Test")]),
        ]
        for args, view, expected in cases:
            with self.subTest(" ".join(args)):
                code, out, _ = self.run_cli("--json", *args)
                self.assertEqual(code, 0)
                document = json.loads(out)
                self.assertEqual(view(document) if view else document, expected)

    def test_set_up_writes_the_windows_bytes(self):
        self.write_settings()
        code, out, err = self.run_cli("account", "set", "--app-id", APPID, stdin=(APPKEY + "\n").encode())
        self.assertEqual((code, out, err), (0, "ok    message\ntrue  保存成功!\n", "保存成功!\n"))
        code, out, _ = self.run_cli("game-dir", native(self.game))
        self.assertEqual((code, out), (0, f"game_dir\n{native(self.game + '/')}\n"))
        code, out, err = self.run_cli("--json", "key", "PvP", stdin=b"new&key\r\n")
        self.assertEqual(code, 0)
        self.assertEqual(json.loads(out), {"server": "PvP", "ok": True, "message": "保存成功！"})
        with open(os.path.join(self.game, "Servers", "PvP", "Rocket", "Rocket.Velmora.Plugins.xml"), "rb") as f:
            self.assertEqual(f.read(), session.PLUGIN_FILE.format(appid=APPID, appkey=APPKEY,
                                                                  key="new&amp;key").encode())
        stored = session.read_settings(self.config)
        self.assertEqual(stored["账户信息"]["APPID"], APPID)
        self.assertTrue(stored["账户信息"]["APPKEY"].startswith(PROTECTED))
        self.assertEqual(stored["游戏目录"]["路径"], native(self.game + "/"))
        self.assertEqual(self.endpoints(), [])

    def test_folders_with_chinese_names(self):
        # Server operators name folders in Chinese: the settings file and the game directory are
        # found and stored by the names the file system has.
        game = os.path.join(self.root, "游戏")
        session.make_game(game)
        config = os.path.join(self.root, "配置", "Config.ini")
        os.makedirs(os.path.dirname(config))
        shutil.copy(self.config, config)
        self.config = config
        code, out, err = self.run_cli("game-dir", native(game))
        self.assertEqual((code, out, err), (0, f"game_dir\n{native(game + '/')}\n", ""))
        self.assertEqual(session.read_settings(config)["游戏目录"]["路径"], native(game + "/"))
        code, out, _ = self.run_cli("servers")
        self.assertEqual(code, 0)
        self.assertIn(native(game, "Servers", "PvP"), out)
        if WINDOWS:
            # The Windows program reads UPM_CONFIG from the UTF-16 environment, not through the
            # system's narrow code page; and a folder typed with "/" is kept with "\".
            self.write_settings(appid=APPID, appkey=APPKEY, game=native(self.game + "/"))
            code, out, err = self.run_cli("game-dir", native(game).replace("\\", "/"), config=False,
                                          env_changes={"UPM_CONFIG": native(config)})
            self.assertEqual((code, out, err), (0, f"game_dir\n{native(game + '/')}\n", ""))
            self.assertEqual(session.read_settings(config)["游戏目录"]["路径"], native(game + "/"))

    def test_batch_runs_every_server_and_keeps_each_servers_order(self):
        keys = {f"S{i:02}": f"key{i:02}" for i in range(8)}
        for name, key in keys.items():
            path = os.path.join(self.game, "Servers", name, "Rocket", "Rocket.Velmora.Plugins.xml")
            os.makedirs(os.path.dirname(path))
            with open(path, "wb") as f:
                f.write(session.PLUGIN_FILE.format(appid=APPID, appkey=APPKEY, key=key).encode())
        post(self.service, "/_test/data", {"servers": {key: [] for key in list(keys.values()) + ["srvkey01"]}})
        code, out, _ = self.run_cli("--json", "install", "2", "--all-servers", "--jobs", "3")
        self.assertEqual(code, 0)
        self.assertEqual(sorted(r["server"] for r in json.loads(out)), sorted(list(keys) + ["Main"]))
        per_key = {}
        for r in self.service.requests():
            params = dict(r["params"])
            key = params.get("serverKey") or params.get("text", "").rpartition("serverKey=")[2]
            per_key.setdefault(key, []).append(r["endpoint"])
        self.assertEqual(per_key, {key: ["sort", "unInstallPlugin", "sort", "installPlugin", "sort", "getEPlugin"]
                                   for key in list(keys.values()) + ["srvkey01"]})
        # One server failing (PvP has no key) fails the run; the others still finish.
        code, out, _ = self.run_cli("install", "2", "Main", "PvP")
        self.assertEqual(code, 1)
        self.assertIn("Main    true", out)
        self.assertIn("PvP     false  插件卸载失败!; 插件安装失败!", out)

    def test_settings_beside_the_executable(self):
        folder = os.path.join(self.root, "program")
        os.makedirs(folder)
        program = os.path.join(folder, os.path.basename(CLI))
        shutil.copy2(CLI, program)
        code, _, _ = self.run_cli("account", "set", "--app-id", "77", stdin=b"k\n", config=False, program=program)
        self.assertEqual(code, 0)
        self.assertEqual(session.read_settings(os.path.join(folder, "Config", "Config.ini"))["账户信息"]["APPID"],
                         "77")


class BadInputTest(CliCase):
    def test_each_bad_input_says_why_and_changes_nothing(self):
        plugin_file = os.path.join(self.game, "Servers", "Main", "Rocket", "Rocket.Velmora.Plugins.xml")
        no_servers = os.path.join(self.root, "empty-game")
        os.makedirs(no_servers)
        cases = [
            # name, arguments, stdin, set-up, exit code, a text of standard error, requests
            ("unknown command", ["bogus"], b"", None, 2, "可用的命令：servers, module, key", []),
            ("unknown option", ["servers", "--bogus"], b"", None, 2, "--bogus", []),
            ("unknown server", ["install", "2", "Nope"], b"", None, 2, "已有的服务器：", []),
            ("no server named", ["install", "2"], b"", None, 2, "--all-servers", []),
            ("missing argument", ["plugins"], b"", None, 2, "SERVER is required", []),
            ("jobs 0", ["install", "2", "Main", "--jobs", "0"], b"", None, 2, "--jobs", []),
            ("no game directory", ["servers"], b"", lambda: self.write_settings(appid=APPID, appkey=APPKEY), 1,
             "未设置游戏目录", []),
            ("game directory without Servers", ["--game-dir", native(no_servers), "servers"], b"", None, 1,
             "游戏目录中没有 Servers 文件夹", []),
            ("not a game directory", ["game-dir", native(no_servers)], b"", None, 1, "请选择正确的Unturned路径", []),
            ("service down", ["catalogue"], b"", lambda: self.write_settings(
                appid=APPID, appkey=APPKEY, game=native(self.game + "/")) or self.point_at_nothing(), 1, "获取插件列表失败！", None),
            ("service refusing", ["catalogue"], b"", lambda: post(self.service, "/_test/faults",
                                                                    {"getEPlugin": {"status": 500, "body": "no"}}),
             1, "获取插件列表失败！", ["sort", "getEPlugin"]),
            ("service answering garbage", ["membership"], b"", lambda: post(
                self.service, "/_test/faults", {"getVipInfo": {"body": "<html>"}}), 1, "获取会员信息失败！",
             ["sort", "getVipInfo"]),
            ("invalid signing key", ["catalogue"], b"", lambda: self.add_to_settings("签名密钥=12ab"), 1,
             "设置 插件服务/签名密钥 无效", []),
            ("key with a line break", ["key", "Main"], b"one\ntwo\n", None, 1, "输入含有换行", []),
            ("key with a CR inside", ["key", "Main"], b"one\rtwo", None, 1, "输入含有换行", []),
            ("APPKEY with a line break", ["account", "set", "--app-id", "1"], b"a\nb", None, 1, "输入含有换行", []),
            ("standard input empty", ["key", "Main"], b"", None, 1, "标准输入已关闭", []),
            ("unwritable plugin-manager file", ["key", "Main"], b"newkey\n",
             lambda: os.chmod(plugin_file, stat.S_IRUSR), 1, "保存失败", []),
        ]
        settings = self.config
        for name, args, stdin, prepare, code, message, calls in cases:
            with self.subTest(name):
                self.config = settings
                post(self.service, "/_test/reset", {})
                self.write_settings(appid=APPID, appkey=APPKEY, game=native(self.game + "/"))
                if prepare:
                    prepare()
                before = snapshot(self.root)
                got_code, out, err = self.run_cli(*args, stdin=stdin)
                os.chmod(plugin_file, 0o644)
                self.assertEqual(got_code, code, err)
                self.assertIn(message, err)
                if got_code == 2:
                    self.assertEqual(out, "")
                self.assertEqual(snapshot(self.root), before)
                if calls is not None:
                    self.assertEqual(self.endpoints(), calls)

    def point_at_nothing(self):
        with open(self.config, "wb") as f:
            f.write(session.settings_text(f"127.0.0.1:{session.free_port_nobody_listens_on()}", appid=APPID,
                                          appkey=APPKEY, game=native(self.game + "/")))

    def add_to_settings(self, line):
        with open(self.config, "ab") as f:
            f.write((line + "\r\n").encode("gbk"))


class SettingsFileTest(CliCase):
    """Where the settings file is, what a first save makes, and the files that cannot serve."""

    def test_a_read_needs_the_named_file_and_a_save_makes_it(self):
        missing = os.path.join(self.root, "new", "deeper", "Config.ini")
        named, config = native(missing), native(self.config)
        game = ["game-dir", native(self.game)]
        cases = [
            # name, global arguments, UPM_CONFIG, command, exit code, a text of standard error
            ("--config naming no file", ["--config", named], None, ["servers"], 1, f"设置文件不存在：{named}"),
            ("UPM_CONFIG naming no file", [], named, ["account"], 1, f"设置文件不存在：{named}"),
            ("with --json too", ["--config", named, "--json"], None, ["game-dir"], 1, "设置文件不存在"),
            ("--config wins over UPM_CONFIG", ["--config", named], config, ["servers"], 1, "设置文件不存在"),
            ("UPM_CONFIG naming a file", [], config, ["game-dir"], 0, ""),
            ("a save makes the file and its folders", ["--config", named], None, game, 0, ""),
        ]
        for name, options, upm_config, command, code, message in cases:
            with self.subTest(name):
                shutil.rmtree(os.path.join(self.root, "new"), True)
                before = snapshot(self.root)
                got, _, err = self.run_cli(*options, *command, config=False, env_changes={"UPM_CONFIG": upm_config})
                self.assertEqual(got, code, err)
                self.assertIn(message, err)
                if command == game:
                    self.assertEqual(session.read_settings(missing)["游戏目录"]["路径"], native(self.game + "/"))
                    # On Windows a new folder takes its parent's access list: there is no mode to set.
                    for folder in () if WINDOWS else ("new", "new/deeper"):
                        self.assertEqual(stat.S_IMODE(os.stat(os.path.join(self.root, folder)).st_mode), 0o700)
                else:
                    self.assertEqual(snapshot(self.root), before)

    def test_a_utf8_file_stays_utf8(self):
        # As nano leaves it for a user who typed the service section: UTF-8, LF, no BOM.
        with open(self.config, "wb") as f:
            f.write(f"[插件服务]\n地址={self.service.host}\n".encode())
        code, _, err = self.run_cli("account", "set", "--app-id", APPID, stdin=(APPKEY + "\n").encode())
        self.assertEqual((code, err), (0, "保存成功!\n"))
        code, _, _ = self.run_cli("game-dir", native(self.game))
        self.assertEqual(code, 0)
        with open(self.config, "rb") as f:
            text = f.read().decode("utf-8")  # fails on any GBK byte
        self.assertNotIn("\r", text)
        self.assertEqual(text.count("[账户信息]"), 1)
        self.assertTrue(text.startswith(
            f"[插件服务]\n地址={self.service.host}\n[账户信息]\nAPPID={APPID}\nAPPKEY={PROTECTED}"))
        self.assertTrue(text.endswith(f"\n[游戏目录]\n路径={native(self.game + '/')}\n"))
        code, out, _ = self.run_cli("membership")
        self.assertEqual((code, out), (0, "active  end_time\ntrue    2025-01-31 08:00:00\n"), "the service is found")

    def test_each_bad_settings_file_says_why_and_changes_nothing(self):
        # Permissions mean nothing to root: the runs that need them are made as "nobody", in a
        # tree that belongs to that user.
        os.chmod(self.root, 0o755)
        tree = os.path.join(self.root, "user")
        os.makedirs(tree)
        conf = os.path.join(tree, "conf")
        os.makedirs(conf)
        config = os.path.join(conf, "Config.ini")
        with open(config, "wb") as f:
            f.write(session.settings_text(self.service.host, game=native(self.game + "/")))
        neither = os.path.join(tree, "neither.ini")
        with open(neither, "wb") as f:
            f.write("[游戏目录]\r\n路径=".encode("gbk") + b"\x81\xff/\r\n")
        folder = os.path.join(tree, "a-folder.ini")
        os.makedirs(folder)
        xdg = os.path.join(tree, "xdg")
        os.makedirs(xdg)
        installed.hand_to_nobody(tree)
        os.chmod(conf, 0o555)
        os.chmod(xdg, 0o555)
        programs = installed.installed_copy(CLI, self.root)
        as_nobody = lambda arguments: installed.as_user([CLI] + arguments, "nobody")
        as_installed = lambda arguments: installed.installed_command(programs, os.path.basename(CLI), arguments,
                                                                     "nobody")
        per_user = os.path.join(xdg, "unturned-plugin-manager", "Config.ini")
        no_home = {"HOME": None, "XDG_CONFIG_HOME": None}
        no_location = ("找不到设置文件：XDG_CONFIG_HOME 和 HOME 都没有设置（或不是绝对路径）。请设置 HOME，"
                       "或用 UPM_CONFIG=FILE 或 --config FILE 指定设置文件")
        save = ["game-dir", native(self.game)]
        without_form = {as_nobody: "a second user (\"nobody\") and POSIX modes",
                        as_installed: "the per-user file of a copy installed under /usr"}
        cases = [
            # name, arguments, environment, how it runs, exit code, the whole first line of standard error
            # The folder is named: the new file is made there before it replaces the old one.
            ("read-only config folder", ["--config", config] + save, {}, as_nobody, 1,
             f"保存失败：{conf}: Permission denied"),
            ("read-only config folder, reading still works", ["--config", config, "game-dir"], {}, as_nobody, 0, None),
            ("a file in neither encoding, read", ["--config", native(neither), "servers"], {}, None, 1,
             f"无法使用设置文件：{native(neither)}: 既不是 UTF-8 文本，也不是 GBK（代码页 936）文本，没有读取也没有改动"),
            ("a file in neither encoding, save", ["--config", native(neither)] + save, {}, None, 1,
             f"无法使用设置文件：{native(neither)}: 既不是 UTF-8 文本，也不是 GBK（代码页 936）文本，没有读取也没有改动"),
            ("UPM_CONFIG pointing at a folder", ["servers"], {"UPM_CONFIG": native(folder)}, None, 1,
             f"无法使用设置文件：{native(folder)}: Is a directory"),
            ("--config naming a folder, save", ["--config", native(folder)] + save, {}, None, 1,
             f"无法使用设置文件：{native(folder)}: Is a directory"),
            ("an unwritable XDG_CONFIG_HOME", save, {"XDG_CONFIG_HOME": xdg}, as_installed, 1,
             f"保存失败：{per_user}: Permission denied"),
            ("an unwritable XDG_CONFIG_HOME, reading", ["game-dir"], {"XDG_CONFIG_HOME": xdg}, as_installed, 1,
             "未设置游戏目录：请用 game-dir DIR 保存一个，或本次加上 --game-dir DIR"),
            ("HOME unset", ["servers"], no_home, as_installed, 1, no_location),
            ("HOME unset, save", save, no_home, as_installed, 1, no_location),
            ("HOME unset and UPM_CONFIG set", ["game-dir"], dict(no_home, UPM_CONFIG=config), as_installed, 0, None),
        ]
        for name, arguments, env, command, code, message in cases:
            with self.subTest(name):
                if command is not None:
                    without_windows_form(self, without_form[command])
                before = snapshot(self.root)
                got, out, err = self.run_cli(*arguments, config=False, env_changes=env, command=command)
                self.assertEqual(got, code, err)
                if message is None:
                    self.assertEqual(err, "")
                else:
                    self.assertEqual(err.splitlines()[0], message)
                self.assertEqual(snapshot(self.root), before)

    def test_an_installed_program_uses_each_users_own_file(self):
        # On Windows the file is beside the program wherever it is (test_settings_beside_the_executable).
        without_windows_form(self, "the per-user file of a copy installed under /usr, and a second user")
        os.chmod(self.root, 0o755)
        programs = installed.installed_copy(CLI, self.root)
        name = os.path.basename(CLI)
        homes = {user: os.path.join(self.root, "home-" + user) for user in ("root", "nobody")}
        for home in homes.values():
            os.makedirs(home)
        installed.hand_to_nobody(homes["nobody"])
        for user, home in homes.items():
            for env, file in [({"XDG_CONFIG_HOME": None}, os.path.join(home, ".config")),
                              ({"XDG_CONFIG_HOME": os.path.join(home, "xdg")}, os.path.join(home, "xdg"))]:
                with self.subTest(user=user, xdg=env["XDG_CONFIG_HOME"]):
                    env = dict(env, HOME=home)
                    command = lambda arguments: installed.installed_command(programs, name, arguments, user)
                    run = lambda *arguments: self.run_cli(*arguments, config=False, env_changes=env, command=command)
                    self.assertEqual(run("servers")[0], 1, "no game directory yet")
                    self.assertFalse(os.path.exists(file), "a read makes nothing")
                    self.assertEqual(run("game-dir", self.game)[0], 0)
                    code, out, err = run("servers")
                    self.assertEqual((code, err), (0, ""))
                    self.assertIn("Main", out)
                    settings = os.path.join(file, "unturned-plugin-manager", "Config.ini")
                    self.assertEqual(session.read_settings(settings)["游戏目录"]["路径"], native(self.game + "/"))
                    self.assertEqual(stat.S_IMODE(os.stat(os.path.dirname(settings)).st_mode), 0o700)
                    if user == "nobody" and os.geteuid() == 0:
                        self.assertEqual(os.stat(settings).st_uid, installed.NOBODY)
                    self.assertEqual(os.listdir(programs), [name], "nothing made beside the program")


COMPLETION = os.path.join(os.environ.get("UPM_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", "..")),
                          "src", "cli", "install", "unturned-plugin-manager-cli.bash")


class CompletionTest(CliCase):
    """The bash completion as bash-completion loads it: by the installed command's name, from a
    completions folder, completing commands, options, server names and plugin ids."""

    def complete(self, *words):
        """COMPREPLY for the command line typed so far (its last word is the one completed)."""
        folder = os.path.join(self.root, "bash-completion", "completions")
        os.makedirs(folder, exist_ok=True)
        shutil.copy(COMPLETION, os.path.join(folder, "unturned-plugin-manager-cli"))
        line = " ".join((CLI,) + words)
        script = "\n".join([
            "source /usr/share/bash-completion/bash_completion",
            "__load_completion unturned-plugin-manager-cli || exit 3",
            "complete -p unturned-plugin-manager-cli >&2",
            'COMP_WORDS=("$UPM_CLI" "$@"); COMP_CWORD=$#; COMP_LINE="$LINE"; COMP_POINT=${#COMP_LINE}',
            "_unturned_plugin_manager_cli",
            'printf "%s\\n" "${COMPREPLY[@]}"'])
        env = dict(os.environ, HOME=self.home, LINE=line, UPM_CLI=CLI,
                   BASH_COMPLETION_USER_DIR=os.path.join(self.root, "bash-completion"))
        env.pop("UPM_CONFIG", None)
        done = subprocess.run(["bash", "-c", script, "bash", *words], capture_output=True, text=True, env=env,
                              timeout=60)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertIn("-F _unturned_plugin_manager_cli unturned-plugin-manager-cli", done.stderr)
        return sorted(filter(None, done.stdout.splitlines()))

    def test_completes_commands_options_servers_and_plugin_ids(self):
        without_windows_form(self, "bash-completion completes the Linux package's command")
        config = ["--config", self.config]
        cases = [
            ("commands", ["ins"], ["install"]),
            ("global options", ["--con"], ["--config"]),
            ("command options", config + ["reload", "2", "--p"], ["--print"]),
            ("server names", config + ["plugins", ""], ["Main", "PvP", "Test"]),
            ("a server name begun", config + ["key", "P"], ["PvP"]),
            ("servers after the plugin id", config + ["install", "2", "Main", ""], ["Main", "PvP", "Test"]),
            ("servers of --game-dir", config + ["--game-dir", os.path.join(self.root, "other"), "plugins", ""],
             ["Other"]),
            ("plugin ids", config + ["install", ""], ["1", "2", "3", "4", "5", "6"]),
            ("a plugin id begun", config + ["uninstall", "--jobs", "2", "3"], ["3"]),
            ("nothing after key's server", config + ["key", "Main", ""], []),
            ("plan and apply", ["pl"], ["plan", "plugins"]),
            ("apply's options", config + ["apply", "--y"], ["--yes"]),
            ("the like-server", config + ["apply", "--like", ""], ["Main", "PvP", "Test"]),
            ("targets after the like-server", config + ["plan", "--like", "Main", "P"], ["PvP"]),
        ]
        os.makedirs(os.path.join(self.root, "other", "Servers", "Other"))
        for name, words, expected in cases:
            with self.subTest(name):
                self.assertEqual(self.complete(*words), expected)


README = os.path.join(os.environ.get("UPM_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", "..")),
                      "README.md")


def readme_playbook():
    """The README's Ansible playbook: the indented block that starts with its file name."""
    with open(README, encoding="utf-8") as f:
        lines = f.read().splitlines()
    start = next(i for i, line in enumerate(lines) if line.startswith("    # install-plugin.yml"))
    block = []
    for line in lines[start:]:
        if line and not line.startswith("    "):
            break
        block.append(line[4:])
    return "\n".join(block).rstrip() + "\n"


class AnsibleTest(CliCase):
    """The README's playbook run by Debian's ansible-playbook against this machine over the local
    connection, with the command line on PATH (settings beside it) and the stand-in service."""

    def run_playbook(self, folder):
        inventory = os.path.join(folder, "inventory")
        with open(inventory, "w") as f:
            f.write("[unturned]\nlocalhost ansible_connection=local ansible_python_interpreter=/usr/bin/python3\n")
        playbook = os.path.join(folder, "install-plugin.yml")
        with open(playbook, "w", encoding="utf-8") as f:
            f.write(readme_playbook())
        os.makedirs(os.path.join(folder, "results"), exist_ok=True)
        home = os.path.join(folder, "ansible-home")
        os.makedirs(home, exist_ok=True)
        env = {k: v for k, v in os.environ.items() if not k.startswith(("UPM_", "ANSIBLE_"))}
        env.update({"PATH": os.path.join(folder, "bin") + os.pathsep + env.get("PATH", "/usr/bin:/bin"),
                    "HOME": home, "LANG": "C.UTF-8", "ANSIBLE_NOCOLOR": "1", "ANSIBLE_RETRY_FILES_ENABLED": "0",
                    "ANSIBLE_LOCAL_TEMP": os.path.join(home, "tmp"), "ANSIBLE_REMOTE_TEMP": os.path.join(home, "tmp")})
        done = subprocess.run(["ansible-playbook", "-i", inventory, playbook, "-e", "plugin_id=2"], cwd=folder,
                              capture_output=True, text=True, env=env, timeout=240)
        output = done.stdout + done.stderr
        self.outputs.append(output)
        results = os.path.join(folder, "results", "localhost.json")
        with open(results, encoding="utf-8") as f:
            return done.returncode, json.load(f), output

    def test_the_readmes_playbook_installs_everywhere_and_keeps_each_hosts_results(self):
        without_windows_form(self, "the playbook runs the Linux program on hosts over SSH")
        folder = os.path.join(self.root, "ansible")
        bin_folder = os.path.join(folder, "bin")
        os.makedirs(bin_folder)
        shutil.copy2(CLI, os.path.join(bin_folder, "unturned-plugin-manager-cli"))
        os.makedirs(os.path.join(bin_folder, "Config"))
        shutil.copy(self.config, os.path.join(bin_folder, "Config", "Config.ini"))

        code, results, output = self.run_playbook(folder)
        self.assertEqual(code, 0, output)
        self.assertEqual(results, [{"server": "Main", "ok": True, "message": "插件卸载成功!; 插件安装成功!", "reason": ""}])
        self.assertEqual(self.endpoints(), ["sort", "unInstallPlugin", "sort", "installPlugin", "sort", "getEPlugin"])

        # A server that fails: the host's results are kept all the same, and the host fails.
        post(self.service, "/_test/faults", {"installPlugin": {"status": 500, "body": "no"}})
        code, results, output = self.run_playbook(folder)
        self.assertEqual(code, 2, output)  # ansible-playbook: a host failed
        self.assertEqual([(r["server"], r["ok"]) for r in results], [("Main", False)])
        self.assertIn('"msg": "servers that failed: Main"', output)


RCON_LISTENER = os.path.join(os.environ.get("UPM_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", "..")),
                             "tools", "rcon_listener.py")
RCON_PASSWORD = "pw-0451"
ANSWER = ["[TovLib] 正在重载插件 2 ...", "[World] 玩家 Nelson 加入了服务器", "[TovLib] 插件 2 已重载"]


NOBODY = 65534


def can_run_as_nobody():
    """Why a listener of another user cannot be run here, or None when it can."""
    if os.geteuid() != 0:
        return "only root can run a listener as another user (\"nobody\")"
    if not shutil.which("setpriv") or not os.path.exists("/usr/bin/python3"):
        return "setpriv or /usr/bin/python3 is missing"
    return None


class Listener:
    """tools/rcon_listener.py on a free loopback port, with the record of what it received; with
    as_nobody, run as the user "nobody" (another user than the one running the tests)."""

    def __init__(self, folder, *args, as_nobody=False):
        command = [sys.executable]
        if as_nobody:
            folder = tempfile.mkdtemp(prefix="rcon-nobody-")
            self.nobody_folder = folder
            os.chown(folder, NOBODY, NOBODY)
            # The system's own interpreter: root's may sit in root's home, closed to others.
            command = ["setpriv", f"--reuid={NOBODY}", f"--regid={NOBODY}", "--clear-groups", "/usr/bin/python3"]
        self.record_file = tempfile.mkstemp(prefix="rcon-", suffix=".record", dir=folder)[1]
        if as_nobody:
            os.chown(self.record_file, NOBODY, NOBODY)
        self.process = subprocess.Popen([*command, RCON_LISTENER, "--port", "0", "--record", self.record_file,
                                         *args], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        line = self.process.stdout.readline().decode()  # "rcon listener on 127.0.0.1:PORT"
        if not line.startswith("rcon listener on 127.0.0.1:"):
            raise AssertionError("the stand-in RCON listener did not start")
        self.port = int(line.rsplit(":", 1)[1])

    def events(self):
        if not os.path.exists(self.record_file):
            return []
        with open(self.record_file, encoding="utf-8") as f:
            return f.read().splitlines()

    def received(self):
        return [e[5:] for e in self.events() if e.startswith("recv ")]

    def clear(self):
        open(self.record_file, "w").close()

    def wait_until_closed(self, connections):
        session.wait_until(lambda: self.events().count("close") >= connections, what="the RCON connections to close")
        return self.events()

    def close(self):
        self.process.terminate()
        self.process.wait(timeout=10)
        self.process.stdout.close()
        if hasattr(self, "nobody_folder"):
            shutil.rmtree(self.nobody_folder, True)


def rocket_settings(rcon):
    return ('<?xml version="1.0" encoding="utf-8"?>\r\n<RocketSettings>\r\n  ' + rcon +
            '\r\n  <LanguageCode>en</LanguageCode>\r\n</RocketSettings>').encode()


def rcon_element(port, password=RCON_PASSWORD, enabled="true"):
    return f'<RCON Enabled="{enabled}" Port="{port}"' + (f' Password="{password}"' if password else "") + " />"


def control_characters(text):
    """The control characters (C0 but line feed, DEL, C1) in the text."""
    return [c for c in text if (ord(c) < 0x20 and c != "\n") or 0x7F <= ord(c) <= 0x9F]


# Would clear the screen, set the window title and write the clipboard; U+FFE9 is what code page
# 936's best-fit table turns into ESC.
HOSTILE = "\x1b]0;pwned\x07\x1b[2J\u009b31m\uffe9]52;c;cHduZWQ=\uffe9\\"


class RconTest(CliCase):
    """reload over the stand-in RCON listener: the game directory's servers get Rocket.config.xml files."""

    def setUp(self):
        super().setUp()
        self.listeners = []

    def listener(self, *args, as_nobody=False):
        listener = Listener(self.root, *args, as_nobody=as_nobody)
        self.addCleanup(listener.close)
        self.listeners.append(listener)
        return listener

    def server(self, name, settings):
        """A server folder; settings are the bytes of its Rocket.config.xml, or None for no file."""
        folder = os.path.join(self.game, "Servers", name)
        os.makedirs(os.path.join(folder, "Rocket"), exist_ok=True)
        if settings is not None:
            with open(os.path.join(folder, "Rocket", "Rocket.config.xml"), "wb") as f:
                f.write(settings)

    def no_owner_under_wine(self, listener, server, err):
        """Under Wine the system names no owner for a connection to a Linux-side listener (its TCP
        table gives no process for it), so the Windows program sends nothing, not even the password,
        and says why. Checks that for the server, then skips what only a send would show."""
        self.assertIn(f"{server}: 127.0.0.1:{listener.port} 上的程序属于哪个用户无法确定（系统没有给出这个连接的所有者）。"
                      "为保护密码，没有发送任何内容。", err.splitlines())
        self.assertEqual(listener.received(), [], "nothing reached the listener")
        self.skipTest("Wine names no owner of a Linux-side listener's connection: no send to show")

    def tearDown(self):
        super().tearDown()
        for output in self.outputs:
            for password in (RCON_PASSWORD, "other-0451"):
                self.assertNotIn(password, output, "an RCON password was printed")

    def test_reload_sends_to_several_servers_at_once(self):
        listener = self.listener("--password", RCON_PASSWORD)
        names = ["Main", "S1", "S2"]
        for name in names:
            self.server(name, rocket_settings(rcon_element(listener.port)))
        for jobs in ("3", "1"):
            with self.subTest(jobs=jobs):
                listener.clear()
                code, out, err = self.run_cli("reload", "2", *names, "--jobs", jobs)
                if WINDOWS:
                    self.assertEqual(code, 1)
                    listener.wait_until_closed(len(names))
                    for name in names:
                        with self.subTest(name):
                            self.no_owner_under_wine(listener, name, err)
                    continue
                self.assertEqual((code, err), (0, ""))
                self.assertEqual(rows(out), ["server  sent   command              answer"] + [
                    f"{name:<6}  true   {RELOAD}  {' | '.join(ANSWER)}" for name in sorted(names)])
                events = listener.wait_until_closed(len(names))
                # Each server's own exchange: log in, the command, quit.
                self.assertEqual(sorted(listener.received()), sorted([f"login {RCON_PASSWORD}", RELOAD, "quit"] * 3))
                open_at_once, most = 0, 0
                for event in events:
                    open_at_once += {"connect": 1, "close": -1}.get(event, 0)
                    most = max(most, open_at_once)
                if jobs == "1":
                    self.assertEqual(most, 1, "one server at a time")
                else:
                    self.assertGreater(most, 1, "servers at once")
        self.assertEqual(self.endpoints(), [], "RCON only, no service call")

    def test_each_server_that_was_not_reloaded_is_reported_with_its_command(self):
        good = self.listener("--password", RCON_PASSWORD)
        default = self.listener()
        silent = self.listener("--password", RCON_PASSWORD, "--fault", "no-answer")
        nobody = session.free_port_nobody_listens_on()
        cases = [
            # server, Rocket.config.xml, sent, exit ok, a text of its messages
            ("Main", rocket_settings(rcon_element(good.port)), True, True, None),
            ("Default", rocket_settings(rcon_element(default.port, password=None)), True, True,
             "警告：RCON 密码仍是默认的 changeme，任何知道这个默认密码的人都能控制这台服务器"),
            ("PvP", rocket_settings(rcon_element(good.port, enabled="false")), False, False, "这台服务器没有启用 RCON"),
            ("Test", None, False, False, "没有找到 RCON 设置文件"),
            ("NotXml", b"<RocketSettings><RCON Enabled=", False, False, "不是有效的 XML，RCON 视为未启用"),
            ("NoRcon", rocket_settings("<MaxFrames>60</MaxFrames>"), False, False, "中没有 RCON 元素"),
            ("PortText", rocket_settings(rcon_element("abc")), False, False, "RCON 端口无效"),
            ("WrongPw", rocket_settings(rcon_element(good.port, password="other-0451")), False, False,
             "RCON 登录失败：密码错误"),
            ("Down", rocket_settings(rcon_element(nobody)), False, False, "没有程序在这个端口监听"),
            ("Silent", rocket_settings(rcon_element(silent.port)), True, False, "服务器在时限内没有回应"),
        ]
        for name, settings, _, _, _ in cases:
            self.server(name, settings)
        code, out, err = self.run_cli("reload", "2", *[c[0] for c in cases], "--jobs", "10")
        self.assertEqual(code, 1)
        table = {line.split()[0]: line for line in out.splitlines()[1:]}
        listening = {"Main": good, "Default": default, "WrongPw": good, "Silent": silent}
        for name, _, sent, ok, message in cases:
            with self.subTest(name):
                if WINDOWS and name in listening:
                    self.assertEqual(table[name], f"{name:<8}  false  {RELOAD}")
                    listener = listening[name]
                    listener.wait_until_closed(list(listening.values()).count(listener))
                    self.no_owner_under_wine(listener, name, err)
                answer = "  " + " | ".join(ANSWER) if ok else ""
                self.assertEqual(table[name], f"{name:<8}  {'true ' if sent else 'false'}  {RELOAD}{answer}")
                mine = [line[len(name) + 2:] for line in err.splitlines() if line.startswith(name + ": ")]
                if message:
                    self.assertTrue(any(message in line for line in mine), mine)
                else:
                    self.assertEqual(mine, [])
                if settings is not None and not ok and not sent:
                    self.assertTrue(any("Rocket.config.xml" in line for line in mine), "names the file")
        # The servers RCON does not reach are told what to do with the printed command.
        for name in ("PvP", "Test", "NotXml", "NoRcon", "PortText"):
            self.assertIn(f"{name}: 没有发送：这台服务器没有 RCON 连接，请把指令粘贴到服务器控制台",
                          err)
        if not WINDOWS:
            self.assertEqual(good.received().count(RELOAD), 1, "only Main's command reached the listener")

    def test_print_only_prints(self):
        listener = self.listener("--password", RCON_PASSWORD)
        self.server("Main", rocket_settings(rcon_element(listener.port)))
        code, out, err = self.run_cli("reload", "2", "Main", "PvP", "--print")
        self.assertEqual((code, err), (0, ""))
        self.assertEqual(rows(out), rows("\n".join([
            "server  sent   command              answer", f"Main    false  {RELOAD}", f"PvP     false  {RELOAD}"])))
        self.assertEqual(listener.events(), [], "nothing connected")

    def test_json_fields(self):
        listener = self.listener("--password", RCON_PASSWORD)
        self.server("Main", rocket_settings(rcon_element(listener.port)))
        self.server("PvP", rocket_settings(rcon_element(listener.port, enabled="false")))
        code, out, err = self.run_cli("--json", "reload", "2", "PvP", "Main")
        self.assertEqual(code, 1)
        document = json.loads(out)
        self.assertEqual([list(server) for server in document],
                         [["server", "sent", "command", "answer", "message", "reason"]] * 2)
        with self.subTest("Main's answer"):
            if WINDOWS:
                self.assertEqual((document[1]["server"], document[1]["sent"], document[1]["answer"]), ("Main", False, ""))
                listener.wait_until_closed(1)
                self.no_owner_under_wine(listener, "Main", err)
            self.assertEqual(document[1], {"server": "Main", "sent": True, "command": RELOAD,
                                           "answer": "\n".join(ANSWER), "message": "", "reason": ""})
        self.assertEqual((document[0]["server"], document[0]["sent"], document[0]["answer"]), ("PvP", False, ""))
        self.assertIn("这台服务器没有启用 RCON", document[0]["message"])
        self.assertIn("PvP: 这台服务器没有启用 RCON", err)
        code, out, _ = self.run_cli("--json", "reload", "2", "PvP", "Main", "--print")
        self.assertEqual(code, 0)
        self.assertEqual(json.loads(out), [{"server": s, "sent": False, "command": RELOAD, "answer": "", "message": "",
                                            "reason": ""} for s in ("PvP", "Main")])

    def test_the_password_goes_to_no_other_users_listener(self):
        without_windows_form(self, "a listener of a second user (\"nobody\") started from here")
        why_not = can_run_as_nobody()
        if why_not:
            self.skipTest(why_not)
        # The server is stopped; another user listens on its port and greets like the framework.
        thief = self.listener("--password", RCON_PASSWORD, "--version", "1.0.0", as_nobody=True)
        self.server("Main", rocket_settings(rcon_element(thief.port)))
        code, out, err = self.run_cli("reload", "2", "Main")
        self.assertEqual(code, 1)
        self.assertEqual(rows(out), ["server  sent   command              answer", f"Main    false  {RELOAD}"])
        self.assertIn(f"Main: 127.0.0.1:{thief.port} 上的程序属于另一个用户（用户 ID {NOBODY}）", err)
        self.assertIn("没有发送任何内容", err)
        thief.wait_until_closed(1)
        self.assertEqual(thief.received(), [], "the listener got nothing, not even quit")
        # The same listener is the server's own when its user owns the settings file.
        os.chown(os.path.join(self.game, "Servers", "Main", "Rocket", "Rocket.config.xml"), NOBODY, NOBODY)
        code, out, err = self.run_cli("reload", "2", "Main")
        self.assertEqual((code, err), (0, ""))
        self.assertEqual(thief.received(), [f"login {RCON_PASSWORD}", RELOAD, "quit"])

    def test_outside_text_is_shown_without_controls(self):
        """Nothing from outside reaches the terminal as a control: not from the service, not from a
        folder name, not from a server's answer, whatever conversions it went through."""
        catalogue = [{"id": "1", "pluginName": "Evil" + HOSTILE, "price": "0", "author": HOSTILE,
                      "describe": "x\x1b[H", "enable": "是"},
                     {"id": "3", "pluginName": "商店系统", "price": "10", "author": "a", "describe": "b",
                      "enable": "是"}]
        post(self.service, "/_test/data", {"catalogue": catalogue})
        folder = "Bad\x1b]0;title\x07"
        shutil.copytree(os.path.join(self.game, "Servers", "Test"), os.path.join(self.game, "Servers", folder))
        rcon = self.listener("--password", RCON_PASSWORD, "--fault", "escapes")
        self.server("Main", rocket_settings(rcon_element(rcon.port)))
        for args in (["servers"], ["catalogue"], ["plugins", "Main"], ["reload", "2", "Main"], ["reload", "2", folder]):
            with self.subTest(" ".join(args)):
                if args[0] == "servers" or folder in args:
                    without_windows_form(self, "a folder name with control characters")
                _, out, err = self.run_cli(*args)
                if WINDOWS and args == ["reload", "2", "Main"]:
                    rcon.wait_until_closed(1)
                    self.no_owner_under_wine(rcon, "Main", err)
                self.assertEqual(control_characters(out + err), [], out + err)
                self.assertTrue("?]0;" in out + err or "?]52;" in out + err, out + err)
        # --json stays as it was: the JSON writer escapes the controls.
        code, out, _ = self.run_cli("--json", "catalogue")
        self.assertEqual(code, 0)
        self.assertEqual(control_characters(out), [])
        self.assertIn("\\u001b]0;pwned\\u0007", out)


class PromptJob:
    """The command line at its no-echo prompt on a terminal of its own, as a shell's job: its own
    process group in the foreground, under a session leader (so Ctrl-Z really stops it). Runs in
    folder, where a core file would land; the core size is not limited."""

    def __init__(self, args, env, folder):
        self.master, self.slave = os.openpty()
        reports_in, reports_out = os.pipe()
        leader = os.fork()
        if leader == 0:
            try:
                os.close(self.master)
                os.close(reports_in)
                os.setsid()
                fcntl.ioctl(self.slave, termios.TIOCSCTTY, 0)
                job = os.fork()
                if job == 0:
                    os.setpgid(0, 0)
                    signal.signal(signal.SIGTTOU, signal.SIG_IGN)
                    os.tcsetpgrp(self.slave, os.getpid())
                    signal.signal(signal.SIGTTOU, signal.SIG_DFL)
                    for fd in (0, 1, 2):
                        os.dup2(self.slave, fd)
                    os.chdir(folder)
                    resource.setrlimit(resource.RLIMIT_CORE, (resource.RLIM_INFINITY, resource.RLIM_INFINITY))
                    os.execve(args[0], args, env)
                os.write(reports_out, f"{job}\n".encode())
                _, status = os.waitpid(job, 0)
                os.write(reports_out, f"{status}\n".encode())
            finally:
                os._exit(0)
        os.close(reports_out)
        self.leader = leader
        self.reports = os.fdopen(reports_in)
        self.pid = int(self.reports.readline())
        self.output = b""

    def echo(self):
        return bool(termios.tcgetattr(self.slave)[3] & termios.ECHO)

    def stopped(self):
        with open(f"/proc/{self.pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] == "T"

    def read_output(self):
        while True:
            os.set_blocking(self.master, False)
            try:
                data = os.read(self.master, 4096)
            except (BlockingIOError, OSError):
                return self.output
            if not data:
                return self.output
            self.output += data

    def type(self, data):
        os.write(self.master, data)

    def status(self):
        """The job's wait status once it ended."""
        status = int(self.reports.readline())
        os.waitpid(self.leader, 0)
        return status

    def close(self):
        try:
            os.kill(self.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        self.reports.close()
        os.close(self.master)
        os.close(self.slave)


class PromptTest(CliCase):
    def setUp(self):
        without_windows_form(self, "a pty and a shell's job control (Ctrl-Z, Ctrl-\\)")
        super().setUp()

    def job(self):
        env = {k: v for k, v in os.environ.items() if not k.startswith("LC_")}
        env.update({"HOME": self.home, "XDG_CONFIG_HOME": os.path.join(self.home, "xdg"), "LANG": "C"})
        folder = os.path.join(self.root, "cwd")
        os.makedirs(folder)
        job = PromptJob([CLI, "--config", self.config, "account", "set", "--app-id", "10002"], env, folder)
        self.addCleanup(job.close)
        session.wait_until(lambda: not job.echo(), what="the prompt to turn echo off")
        session.wait_until(lambda: "APPKEY".encode() in job.read_output(), what="the prompt")
        return job, folder

    def test_ctrl_backslash_gives_the_terminal_back_and_writes_no_core(self):
        job, folder = self.job()
        job.type(b"half-typed-key\x1c")  # Ctrl-\\: SIGQUIT, whose default also writes a core
        status = job.status()
        self.assertTrue(os.WIFSIGNALED(status) and os.WTERMSIG(status) == signal.SIGQUIT, status)
        self.assertTrue(job.echo(), "echo is still off after Ctrl-\\")
        self.assertFalse(os.WCOREDUMP(status), "a core file may hold the decrypted key")
        self.assertEqual([n for n in os.listdir(folder) if n.startswith("core")], [])

    def test_ctrl_z_gives_the_terminal_back_until_the_job_goes_on(self):
        job, _ = self.job()
        job.type(b"new-")
        job.type(b"\x1a")  # Ctrl-Z: SIGTSTP
        session.wait_until(job.stopped, what="the job to stop")
        self.assertTrue(job.echo(), "echo is off while the job is stopped")
        os.kill(job.pid, signal.SIGCONT)
        session.wait_until(lambda: not job.echo(), what="echo to go off again")
        job.type(b"key-0451\n")
        self.assertEqual(job.status(), 0)
        self.assertTrue(job.echo())
        self.assertNotIn(b"new-key-0451", job.read_output(), "the key was echoed")
        with open(self.config, "rb") as f:
            self.assertIn(b"10002", f.read())


def changes_by_key(service):
    """Each server key's requests, "endpoint" or "endpoint pluginId", /sort left out."""
    out = {}
    for r in service.requests():
        if r["endpoint"] == "sort":
            continue
        params = dict(r["params"])
        call = r["endpoint"] + (" " + params["pluginId"] if "pluginId" in params else "")
        out.setdefault(params.get("serverKey"), []).append(call)
    return out


class PlanTest(CliCase):
    """plan and apply: Main (srvkey01: plugins 1 and 3) is the model; S1 has none, S2 has 3 and 5;
    PvP and Test have no key."""

    PLAN_HEADER = "server  install  uninstall  message"
    RESULT_HEADER = "server  ok     installed  uninstalled  message"

    def setUp(self):
        super().setUp()
        self.add_server("S1", "k1")
        self.add_server("S2", "k2")
        self.set_lists({"srvkey01": ["1", "3"], "k1": [], "k2": ["3", "5"]})
        # The Windows program takes the name from the wide command line: a Chinese one arrives whole.
        self.set_file = os.path.join(self.root, "插件清单.txt" if WINDOWS else "plugins.txt")

    def add_server(self, name, key):
        path = os.path.join(self.game, "Servers", name, "Rocket", "Rocket.Velmora.Plugins.xml")
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(session.PLUGIN_FILE.format(appid=APPID, appkey=APPKEY, key=key).encode())

    def set_lists(self, lists):
        """Each key's list; an id ending in "-" is listed uninstalled ("enable" "否")."""
        entry = lambda i: {"id": i[:-1], "enable": "否"} if i.endswith("-") else {"id": i, "enable": "是"}
        post(self.service, "/_test/data", {"servers": {k: [entry(i) for i in ids] for k, ids in lists.items()}})

    def write_set(self, text):
        with open(self.set_file, "w", encoding="utf-8") as f:
            f.write(text)

    def test_plan_prints_what_each_server_needs_and_changes_nothing(self):
        self.write_set("# the shared set\n2\n3   # shop\n")
        cases = [
            # name, arguments, standard output, each key's requests
            ("like, every other keyed server", ["plan", "--like", "Main", "--all-servers"],
             [self.PLAN_HEADER, "S1      1,3      -", "S2      1        5"],
             {"srvkey01": ["getEPlugin"], "k1": ["getEPlugin"], "k2": ["getEPlugin"]}),
            ("from a file, named servers", ["plan", "--from-file", native(self.set_file), "S2", "Main"],
             [self.PLAN_HEADER, "S2      2        5", "Main    2        1"],
             {"srvkey01": ["getEPlugin"], "k2": ["getEPlugin"]}),
            ("uninstalled plugins still listed are not on a server",
             ["plan", "--like", "S2", "S1", "Main"], [self.PLAN_HEADER, "S1      3        -", "Main    -        1"],
             {"k2": ["getEPlugin"], "k1": ["getEPlugin"], "srvkey01": ["getEPlugin"]}, {"k2": ["3", "5-"], "k1": ["1-"]}),
            ("a server already in line, named twice", ["plan", "--like", "Main", "Main", "Main"],
             [self.PLAN_HEADER, "Main    -        -          插件已一致，无需更改"], {"srvkey01": ["getEPlugin"]}),
        ]
        for name, args, expected, calls, *changed_lists in cases:
            with self.subTest(name):
                post(self.service, "/_test/reset", {})
                self.set_lists({"srvkey01": ["1", "3"], "k1": [], "k2": ["3", "5"], **(changed_lists or [{}])[0]})
                before = snapshot(self.root)
                code, out, err = self.run_cli(*args)
                self.assertEqual(code, 0, err)
                self.assertEqual(out.splitlines(), expected)
                self.assertEqual(changes_by_key(self.service), calls)
                self.assertEqual(snapshot(self.root), before)
        # --all-servers says which servers it left out.
        _, _, err = self.run_cli("plan", "--like", "Main", "--all-servers")
        for name in ("PvP", "Test"):
            self.assertIn(f"{name}: 已跳过：这台服务器没有服务器秘钥（--all-servers 只处理已填写秘钥的服务器）\n", err)
        code, out, _ = self.run_cli("--json", "plan", "--like", "Main", "S2", "S1")
        self.assertEqual(code, 0)
        self.assertEqual(json.loads(out), [
            {"server": "S2", "install": ["1"], "uninstall": ["5"], "ok": True, "message": "", "reason": ""},
            {"server": "S1", "install": ["1", "3"], "uninstall": [], "ok": True, "message": "", "reason": ""}])

    def test_apply_sends_exactly_the_planned_changes(self):
        code, out, err = self.run_cli("apply", "--like", "Main", "--all-servers", "--yes", "--jobs", "2")
        self.assertEqual(code, 0, err)
        lines = out.splitlines()
        self.assertEqual(lines[:3], [self.PLAN_HEADER, "S1      1,3      -", "S2      1        5"])
        self.assertEqual(rows("\n".join(lines[3:])), [
            self.RESULT_HEADER, "S1      true   1,3        -            已完成", "S2      true   1          5            已完成"])
        # An install is the window's: the old copy removed first; each server's changes in order.
        self.assertEqual(changes_by_key(self.service), {
            "srvkey01": ["getEPlugin"],
            "k1": ["getEPlugin", "unInstallPlugin 1", "installPlugin 1", "unInstallPlugin 3", "installPlugin 3"],
            "k2": ["getEPlugin", "unInstallPlugin 1", "installPlugin 1", "unInstallPlugin 5"]})
        self.assertTrue(all(r["sign_ok"] for r in self.service.requests() if r["endpoint"] != "sort"))
        # The service keeps an uninstalled plugin on the list ("enable" "否"): it is not on the
        # server, so the servers are now in line.
        code, out, _ = self.run_cli("plan", "--like", "Main", "--all-servers")
        self.assertEqual((code, out.splitlines()), (0, [
            self.PLAN_HEADER, "S1      -        -          插件已一致，无需更改", "S2      -        -          插件已一致，无需更改"]))
        # Now every server is in line: said so, and nothing but the lists is asked.
        post(self.service, "/_test/reset", {})
        self.set_lists({"srvkey01": ["1", "3"], "k1": ["1", "3"], "k2": ["3", "1"]})
        code, out, err = self.run_cli("--json", "apply", "--like", "Main", "--all-servers")
        self.assertEqual(code, 0, err)
        self.assertEqual(json.loads(out), [
            {"server": s, "ok": True, "installed": [], "uninstalled": [], "message": "插件已一致，无需更改",
             "reason": ""} for s in ("S1", "S2")])
        self.assertIn("没有需要进行的更改", err)
        self.assertIn("S1      -        -          插件已一致，无需更改", err, "the plan goes to standard error")
        self.assertEqual(changes_by_key(self.service), {key: ["getEPlugin"] for key in ("srvkey01", "k1", "k2")})

    def test_apply_asks_on_a_terminal_and_only_yes_goes_on(self):
        import pty
        for answer, code, changed in (("n\n", 1, False), ("", 1, False), ("y\n", 0, True)):
            with self.subTest(answer=answer):
                without_windows_form(self, "a pty as standard input")
                post(self.service, "/_test/reset", {})
                self.set_lists({"srvkey01": ["1", "3"], "k1": [], "k2": ["3", "5"]})
                leader, follower = pty.openpty()
                os.write(leader, answer.encode() if answer else b"\x04")
                env = {k: v for k, v in os.environ.items() if not k.startswith("LC_")}
                env.update({"HOME": self.home, "LANG": "C"})
                done = subprocess.run([CLI, "--config", self.config, "apply", "--like", "Main", "S1"],
                                      stdin=follower, capture_output=True, env=env, timeout=60)
                os.close(follower)
                os.close(leader)
                err = done.stderr.decode()
                self.outputs.append(done.stdout.decode() + err)
                self.assertEqual(done.returncode, code, err)
                self.assertIn("按这个计划更改以上服务器的插件吗？输入 y 确认：", err)
                calls = changes_by_key(self.service)["k1"]
                self.assertEqual(calls, ["getEPlugin"] + (["unInstallPlugin 1", "installPlugin 1", "unInstallPlugin 3",
                                                          "installPlugin 3"] if changed else []))
                if not changed:
                    self.assertIn("没有确认，没有进行任何更改", err)
        # Without a terminal only --yes agrees.
        post(self.service, "/_test/reset", {})
        self.set_lists({"srvkey01": ["1", "3"], "k1": [], "k2": ["3", "5"]})
        code, _, err = self.run_cli("apply", "--like", "Main", "S1")
        self.assertEqual(code, 1)
        self.assertIn("没有进行任何更改：标准输入不是终端，确认请加上 --yes", err)
        self.assertEqual(self.endpoints(), ["sort", "getEPlugin"] * 2)

    def test_a_server_that_fails_mid_way_stops_alone(self):
        post(self.service, "/_test/faults", {"installPlugin": {"body": "1002", "count": 1}})
        code, out, err = self.run_cli("apply", "--like", "Main", "--all-servers", "--yes", "--jobs", "1")
        self.assertEqual(code, 1)
        self.assertIn("S1      false  -          -            插件 1：插件安装失败!；这台服务器其余的更改没有进行", out)
        self.assertIn("S2      true   1          5            已完成", out)
        self.assertIn("S1: 插件 1：插件安装失败!；这台服务器其余的更改没有进行", err)
        calls = changes_by_key(self.service)
        self.assertEqual(calls["k1"], ["getEPlugin", "unInstallPlugin 1", "installPlugin 1"])
        self.assertEqual(calls["k2"], ["getEPlugin", "unInstallPlugin 1", "installPlugin 1", "unInstallPlugin 5"])
        code, out, _ = self.run_cli("--json", "apply", "--like", "Main", "S1", "--yes")
        self.assertEqual(code, 0)
        self.assertEqual(json.loads(out), [{"server": "S1", "ok": True, "installed": ["3"], "uninstalled": [],
                                            "message": "已完成", "reason": ""}])

    def test_failures_carry_their_reasons(self):
        host = self.service.host
        post(self.service, "/_test/faults", {"getEPlugin": {"status": 500, "body": "busy", "count": 1}})
        code, out, err = self.run_cli("--json", "apply", "--like", "Main", "--all-servers", "--yes")
        self.assertEqual(code, 1)
        self.assertEqual(json.loads(out), {"error": {
            "message": "没有得到模板服务器的插件列表，没有计划任何更改：获取插件列表失败！",
            "reason": f"http://{host}/apply/getEPlugin：HTTP 状态 500 Internal Server Error"}})
        self.add_server("Lost", "unknown-key")
        post(self.service, "/_test/faults", {"installPlugin": {"body": "1002", "count": 1}})
        code, out, err = self.run_cli("--json", "apply", "--like", "Main", "Lost", "S1", "--yes")
        self.assertEqual(code, 1)
        self.assertEqual(json.loads(out), [
            {"server": "Lost", "ok": False, "installed": [], "uninstalled": [], "message": "获取插件列表失败！",
             "reason": f"http://{host}/apply/getEPlugin：服务返回 code 404：服务器不存在"},
            {"server": "S1", "ok": False, "installed": [], "uninstalled": [],
             "message": "插件 1：插件安装失败!；这台服务器其余的更改没有进行",
             "reason": f"http://{host}/apply/installPlugin：服务回答 1002"}])
        self.assertIn(f"S1: 插件 1：插件安装失败!；这台服务器其余的更改没有进行：http://{host}/apply/installPlugin：服务回答 1002",
                      err)

    def test_each_bad_input_says_why_and_sends_nothing_it_could_not_plan(self):
        self.add_server("Lost", "unknown-key")  # a key the service does not know
        set_file, named = self.set_file, native(self.set_file)
        cases = [
            # name, arguments, file, faults, exit code, a text of standard error, each key's requests
            ("no wanted set", ["plan", "S1"], None, None, 2, "请用 --like SERVER 或 --from-file FILE 中的一个", {}),
            ("two wanted sets", ["plan", "--like", "Main", "--from-file", named, "S1"], "1\n", None, 2,
             "中的一个指定想要的插件集合", {}),
            ("no target", ["plan", "--like", "Main"], None, None, 2, "--all-servers", {}),
            ("unknown like-server", ["plan", "--like", "Nope", "S1"], None, None, 2, "没有这个服务器：Nope", {}),
            ("like-server without a key", ["apply", "--like", "PvP", "S1", "--yes"], None, None, 1,
             "作为模板的服务器没有秘钥，没有发送任何请求：PvP", {}),
            ("an id that is no plain token", ["apply", "--from-file", named, "S1", "--yes"], "1\n2 3\n", None, 2,
             f"插件清单中的插件ID无效（不是一个不含空格和控制字符的词）：2 3（{named}，第 2 行）；没有发送任何请求", {}),
            ("a duplicate id", ["apply", "--from-file", named, "S1", "--yes"], "1\n# again\n1\n", None, 2,
             f"插件清单中的插件ID重复：1（{named}，第 1 行和第 3 行）", {}),
            ("no ids at all", ["apply", "--from-file", named, "S1", "--yes"], "# empty for now\n\n", None, 2,
             "插件清单中没有插件ID", {}),
            ("no such file", ["apply", "--from-file", named + ".missing", "S1", "--yes"], None, None, 1,
             "无法读取插件清单文件", {}),
            ("the like-server's list failing", ["apply", "--like", "Main", "--all-servers", "--yes"], None,
             {"getEPlugin": {"status": 500, "body": "busy", "count": 1}}, 1,
             "没有得到模板服务器的插件列表，没有计划任何更改：获取插件列表失败！", {"srvkey01": ["getEPlugin"]}),
            ("a target's list failing", ["apply", "--like", "Main", "Lost", "S2", "--yes"], None, None, 1,
             "Lost: 获取插件列表失败！",
             {"srvkey01": ["getEPlugin"], "unknown-key": ["getEPlugin"],
              "k2": ["getEPlugin", "unInstallPlugin 1", "installPlugin 1", "unInstallPlugin 5"]}),
            ("a named target without a key", ["apply", "--like", "Main", "PvP", "S2", "--yes"], None, None, 1,
             "PvP: 请填写服务器秘钥",
             {"srvkey01": ["getEPlugin"], "k2": ["getEPlugin", "unInstallPlugin 1", "installPlugin 1",
                                                 "unInstallPlugin 5"]}),
        ]
        for name, args, content, faults, code, message, calls in cases:
            with self.subTest(name):
                post(self.service, "/_test/reset", {})
                self.set_lists({"srvkey01": ["1", "3"], "k1": [], "k2": ["3", "5"]})
                if faults:
                    post(self.service, "/_test/faults", faults)
                if content is not None:
                    self.write_set(content)
                elif os.path.exists(set_file):
                    os.remove(set_file)
                before = snapshot(self.root)
                got_code, out, err = self.run_cli(*args)
                self.assertEqual(got_code, code, err)
                self.assertIn(message, err)
                if got_code == 2:
                    self.assertEqual(out, "")
                self.assertEqual(changes_by_key(self.service), calls)
                self.assertEqual(snapshot(self.root), before)


class SecretsTest(CliCase):
    def test_secrets_never_come_from_or_go_to_the_command_line(self):
        code, out, err = self.run_cli("account", "set", "--app-id", "1", "--app-key", "x")
        self.assertEqual(code, 2)
        self.assertEqual(os.path.getsize(self.config), len(session.settings_text(
            self.service.host, appid=APPID, appkey=APPKEY, game=native(self.game + "/"))))
        for args in (["account"], ["--json", "account"], ["servers"], ["catalogue"], ["membership"],
                     ["install", "2", "--all-servers"], ["--help"], ["account", "--help"]):
            self.run_cli(*args)  # tearDown checks that none of them printed the APPKEY
        _, out, _ = self.run_cli("servers")
        self.assertNotIn("srvkey01", out)


TLS_SERVER = os.path.join(os.environ.get("UPM_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", "..")),
                          "tests", "http", "tls_server.py")
# A protected APPKEY that this user cannot open (no key file of theirs, on Windows not their data
# protection): another user's or machine's.
FOREIGN_KEY = PROTECTED + "QUJD" * 20


def without_ports(text):
    """Every 127.0.0.1:<port> but the closed port 1 written 127.0.0.1:PORT, to compare reasons whole."""
    import re
    return re.sub(r"127\.0\.0\.1:(?!1\b)\d+", "127.0.0.1:PORT", text)


class ReasonsTest(CliCase):
    """Every failure prints the message, "：" and the reason on one line of standard error; with
    --json the same message and reason in the error object (or a batch row)."""

    def tls_service(self):
        folder = tempfile.mkdtemp(prefix="tls-", dir=self.root)
        server = subprocess.Popen([sys.executable, TLS_SERVER, folder, "other-name"], stdin=subprocess.PIPE,
                                  stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: (server.stdin.close(), server.wait(timeout=10), server.stdout.close()))
        port = int(server.stdout.readline())
        with open(self.config, "wb") as f:
            f.write(session.settings_text(None, appid=APPID, appkey=APPKEY, game=native(self.game + "/")) +
                    f"[插件服务]\r\n地址=https://127.0.0.1:{port}/apply\r\nCA证书={native(folder, 'ca.pem')}\r\n".encode("gbk"))

    def test_each_failure_says_why_in_both_forms(self):
        plugin_file = os.path.join(self.game, "Servers", "Main", "Rocket", "Rocket.Velmora.Plugins.xml")
        fault = lambda faults: lambda: post(self.service, "/_test/faults", faults)
        cases = [
            # name, set-up, arguments, stdin, message, reason (ports written PORT), requests
            ("closed port", lambda: self.point_at_nothing(), ["catalogue"], b"", "获取插件列表失败！",
             "签名请求（/sort）失败，调用没有发送：http://127.0.0.1:{port}/apply/sort：711 发送请求失败! "
             "连接被拒绝，这个地址和端口上没有程序在监听（Failed to connect to 127.0.0.1 port {port}", None),
            ("501", fault({"getEPlugin": {"status": 501, "body": ""}}), ["catalogue"], b"", "获取插件列表失败！",
             "http://127.0.0.1:PORT/apply/getEPlugin：HTTP 状态 501 Not Implemented", ["sort", "getEPlugin"]),
            ("garbage 200", fault({"getVipInfo": {"body": "<html>"}}), ["membership"], b"", "获取会员信息失败！",
             "http://127.0.0.1:PORT/apply/getVipInfo：响应不是有效的 JSON（6 字节）", ["sort", "getVipInfo"]),
            ("cut body", fault({"getEPlugin": {"cut": 10}}), ["catalogue"], b"", "获取插件列表失败！",
             "http://127.0.0.1:PORT/apply/getEPlugin：713 读取数据失败! 响应内容不完整，连接提前结束"
             "（transfer closed with ", ["sort", "getEPlugin"]),
            ("service code with message", lambda: self.write_settings(appid=APPID, appkey="wrong-key",
                                                                      game=native(self.game + "/")),
             ["catalogue"], b"", "获取插件列表失败！", "http://127.0.0.1:PORT/apply/getEPlugin：服务返回 code 401：账户无效",
             ["sort", "getEPlugin"]),
            ("TLS name mismatch", self.tls_service, ["catalogue"], b"", "获取插件列表失败！",
             "签名请求（/sort）失败，调用没有发送：https://127.0.0.1:PORT/apply/sort：711 发送请求失败! TLS 连接失败"
             "（SSL: no alternative certificate subject name matches target host name '127.0.0.1'）", []),
            ("unwritable file", lambda: os.chmod(plugin_file, stat.S_IRUSR), ["key", "Main"], b"newkey\n",
             "保存失败", native(plugin_file) + ": ", []),
            # A folder that cannot be made, even by root: a file stands where it would be.
            ("unwritable settings file", self.settings_below_a_file, ["account", "set", "--app-id", "1"], b"k\n",
             "保存失败", native(self.root, "a-file"), []),
        ]
        settings = self.config
        for name, prepare, args, stdin, message, reason, calls in cases:
            for as_json in (False, True):
                with self.subTest(name, json=as_json):
                    self.config = settings
                    post(self.service, "/_test/reset", {})
                    self.write_settings(appid=APPID, appkey=APPKEY, game=native(self.game + "/"))
                    self.closed_port = None
                    prepare()
                    expected = without_ports(reason.format(port=self.closed_port))
                    code, out, err = self.run_cli(*(["--json"] if as_json else []), *args, stdin=stdin)
                    os.chmod(plugin_file, 0o644)
                    self.assertEqual(code, 1, err)
                    line = without_ports(err.splitlines()[-1])
                    self.assertTrue(line.startswith(message + "：" + expected), line)
                    if as_json:
                        self.assertEqual(json.loads(out), {"error": {"message": message,
                                                                     "reason": err.splitlines()[-1][len(message) + 1:]}})
                    else:
                        self.assertEqual(out, "")
                    if calls is not None:
                        self.assertEqual(self.endpoints(), calls)

    def settings_below_a_file(self):
        with open(os.path.join(self.root, "a-file"), "w"):
            pass
        self.config = os.path.join(self.root, "a-file", "C.ini")

    def test_unknown_plugin_rows_carry_message_and_reason(self):
        code, out, err = self.run_cli("--json", "install", "999", "Main")
        self.assertEqual(code, 1)
        reason = ("http://127.0.0.1:PORT/apply/unInstallPlugin：服务回答 1002; "
                  "http://127.0.0.1:PORT/apply/installPlugin：服务回答 1002")
        [row] = json.loads(without_ports(out))
        self.assertEqual(row, {"server": "Main", "ok": False, "message": "插件卸载失败!; 插件安装失败!", "reason": reason})
        self.assertIn("Main: 插件安装失败!：http://127.0.0.1:PORT/apply/installPlugin：服务回答 1002",
                      without_ports(err).splitlines())
        code, out, err = self.run_cli("install", "999", "Main")
        self.assertEqual((code, out.splitlines()[1]), (1, "Main    false  插件卸载失败!; 插件安装失败!"))

    def point_at_nothing(self):
        self.closed_port = session.free_port_nobody_listens_on()
        with open(self.config, "wb") as f:
            f.write(session.settings_text(f"127.0.0.1:{self.closed_port}", appid=APPID, appkey=APPKEY,
                                          game=native(self.game + "/")))

    def test_a_failed_sort_ends_the_call(self):
        # The service refuses or answers nothing to /sort: nothing else is sent, the APPKEY not again.
        for name, sort_fault in [("refused", {"status": 500, "body": "no"}), ("empty", {"body": ""}),
                                 ("closed", {"cut": 0})]:
            for args, message in [(["catalogue"], "获取插件列表失败！"), (["membership"], "获取会员信息失败！"),
                                  (["plugins", "Main"], "获取插件列表失败！")]:
                with self.subTest(name, command=args[0]):
                    post(self.service, "/_test/reset", {})
                    post(self.service, "/_test/faults", {"sort": sort_fault})
                    code, out, err = self.run_cli(*args)
                    self.assertEqual(code, 1)
                    self.assertIn(message + "：签名请求（/sort）失败，调用没有发送：http://127.0.0.1:", err)
                    self.assertEqual(self.endpoints(), ["sort"])

    def test_a_key_protected_for_someone_else_is_never_sent_or_written(self):
        self.write_settings(appid=APPID, appkey=FOREIGN_KEY, game=native(self.game + "/"))
        plugin_file = os.path.join(self.game, "Servers", "Main", "Rocket", "Rocket.Velmora.Plugins.xml")
        lost = "保存的APPKEY无法解密（它是由另一个用户或另一台电脑加密保存的），不会被使用：请重新填写APPKEY并保存配置"
        before = snapshot(self.root)
        for args in (["catalogue"], ["membership"], ["plugins", "Main"], ["key", "Main"]):
            with self.subTest(args[0]):
                code, out, err = self.run_cli("--json", *args, stdin=b"newkey\n")
                self.assertEqual(code, 1)
                self.assertEqual(err, lost + "\n")
                self.assertEqual(json.loads(out), {"error": {"message": lost, "reason": ""}})
                self.assertEqual(self.endpoints(), [])
                self.assertEqual(snapshot(self.root), before)
        self.assertNotIn(FOREIGN_KEY.encode(), open(plugin_file, "rb").read())
        code, out, _ = self.run_cli("--json", "account")
        self.assertEqual((code, json.loads(out)), (0, {"app_id": APPID, "app_key_stored": False}))
        # install sends no APPKEY; the server's list it asks for afterwards would, and is not asked for.
        code, out, err = self.run_cli("install", "2", "Main")
        self.assertIn("Main: " + lost, err)
        self.assertEqual(self.endpoints(), ["sort", "unInstallPlugin", "sort", "installPlugin"])
        for request in self.service.requests():
            self.assertNotIn(FOREIGN_KEY, request["query"])
            self.assertNotIn("appkey", dict(request["params"]))

    def test_empty_account_values_are_refused_and_change_nothing(self):
        for name, args, stdin, message in [
                ("empty APPKEY", ["account", "set", "--app-id", "77"], b"\n", "已拒绝：APPKEY 为空"),
                ("empty APPID", ["account", "set", "--app-id", ""], b"k\n", "已拒绝：APPID 为空")]:
            for as_json in (False, True):
                with self.subTest(name, json=as_json):
                    before = snapshot(self.root)
                    code, out, err = self.run_cli(*(["--json"] if as_json else []), *args, stdin=stdin)
                    self.assertEqual(code, 1)
                    self.assertIn(message, err)
                    self.assertEqual(snapshot(self.root), before)
                    if as_json:
                        self.assertEqual(json.loads(out)["error"]["message"], err.strip())

    def test_invalid_plugin_id_is_a_usage_error(self):
        code, out, err = self.run_cli("reload", "2 /shutdown", "Main", "--print")
        self.assertEqual((code, out, err), (2, "", "插件ID无效!\n"))
        code, out, err = self.run_cli("--json", "reload", "2 /shutdown", "Main", "--print")
        self.assertEqual((code, json.loads(out)), (2, {"error": {"message": "插件ID无效!", "reason": ""}}))

    def test_unknown_server_is_named_in_the_error(self):
        code, out, err = self.run_cli("--json", "plugins", "Nope")
        self.assertEqual(code, 2)
        self.assertEqual(err, "没有这个服务器：Nope：已有的服务器：Main, PvP, Test\n")
        self.assertEqual(json.loads(out), {"error": {"message": "没有这个服务器：Nope", "reason": "已有的服务器：Main, PvP, Test"}})

    def test_version(self):
        code, out, _ = self.run_cli("--version", config=False)
        self.assertEqual(code, 0)
        self.assertRegex(out, r"^unturned-plugin-manager-cli \d+\.\d+\.\d+\n$")


class NativeNamesTest(CliCase):
    """A server folder whose name code page 936 cannot hold is shown and found by its own name."""

    def test_a_name_code_page_936_cannot_hold(self):
        folder = os.path.join(self.game, "Servers", "Ærø")
        plugin_file = os.path.join(folder, "Rocket", "Rocket.Velmora.Plugins.xml")
        os.makedirs(os.path.dirname(plugin_file))
        with open(plugin_file, "wb") as f:
            f.write(session.PLUGIN_FILE.format(appid=APPID, appkey=APPKEY, key="").encode())
        code, out, _ = self.run_cli("--json", "servers")
        self.assertEqual(code, 0)
        document = json.loads(out)
        self.assertEqual([s["name"] for s in document], ["Main", "PvP", "Test", "Ærø"], "sorted by UTF-8 bytes")
        self.assertEqual(document[3]["path"], native(folder))
        code, out, _ = self.run_cli("servers")
        self.assertIn(f"Ærø   {native(folder)}", out)
        code, out, err = self.run_cli("key", "Ærø", stdin=b"aero-key\n")
        self.assertEqual((code, err), (0, "保存成功！\n"))
        self.assertEqual(out.splitlines()[1].split()[:2], ["Ærø", "true"])
        with open(plugin_file, "rb") as f:
            self.assertIn(b"<serverKey>aero-key</serverKey>", f.read())
        code, out, err = self.run_cli("--json", "install", "2", "Ærø", "Ærø", "Main")
        self.assertEqual([row["server"] for row in json.loads(out)], ["Ærø", "Main"], "named twice, handled once")

    def test_all_servers_says_which_it_skipped(self):
        code, out, err = self.run_cli("install", "2", "--all-servers")
        self.assertEqual(code, 0)
        skipped = "已跳过：这台服务器没有服务器秘钥（--all-servers 只处理已填写秘钥的服务器）"
        self.assertIn(f"PvP: {skipped}", err.splitlines())
        self.assertIn(f"Test: {skipped}", err.splitlines())
        self.assertEqual([line.split()[0] for line in out.splitlines()], ["server", "Main"])

    def test_progress_only_on_a_terminal_that_is_not_dumb(self):
        without_windows_form(self, "a pty and TERM")
        import pty
        for term, shown in (("xterm", True), ("dumb", False)):
            with self.subTest(term):
                controller, terminal = pty.openpty()
                env = {k: v for k, v in os.environ.items() if not k.startswith("LC_")}
                env.update({"HOME": self.home, "XDG_CONFIG_HOME": os.path.join(self.home, "xdg"), "TERM": term})
                done = subprocess.run([CLI, "--config", self.config, "reload", "2", "--all-servers", "--print"],
                                      stderr=terminal, stdout=subprocess.PIPE, env=env, timeout=60)
                os.close(terminal)
                written = b""
                try:
                    while chunk := os.read(controller, 4096):
                        written += chunk
                except OSError:
                    pass
                os.close(controller)
                self.assertEqual(done.returncode, 0)
                self.assertEqual(b"[3/3]" in written, shown, written)


if __name__ == "__main__":
    unittest.main()
