"""The Windows command line under Wine, against the Linux-side stand-in service: a batch whose
servers run on several worker threads ends cleanly with its whole JSON result (each worker
releases what it kept, ICU converters and libcurl's handle, as it ends)."""

import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "program"))
import session  # noqa: E402  (the stand-in service and game directory)
import cli_program  # noqa: E402  (the Windows program under Wine)
from cli_program import native  # noqa: E402

CLI = os.environ.get("UPM_CLI", "")


class ThreadedBatchTest(unittest.TestCase):
    def setUp(self):
        cli_program.check_set_up(CLI)
        if not cli_program.WINDOWS:
            raise AssertionError("UPM_WINE_RUN must name tools/wine/wine-run")
        self.root = tempfile.mkdtemp(prefix="upm-wine-batch-")
        self.addCleanup(shutil.rmtree, self.root, True)
        self.service = session.Service(self.root)
        self.addCleanup(self.service.close)
        self.game = os.path.join(self.root, "game")
        session.make_game(self.game)
        self.config = os.path.join(self.root, "Config.ini")
        with open(self.config, "wb") as f:
            f.write(session.settings_text(self.service.host, appid=session.DEMO_APPID,
                                          appkey=session.DEMO_APPKEY, game=native(self.game + "/")))

    def run_cli(self, *args):
        command = cli_program.command(CLI, ["--config", native(self.config), *args])
        env = dict(os.environ, HOME=self.root, XDG_CONFIG_HOME=os.path.join(self.root, "xdg"))
        done = subprocess.run(command, capture_output=True, env=env, timeout=120)
        return done.returncode, done.stdout.decode("utf-8"), done.stderr.decode("utf-8", "replace")

    def test_batches_on_several_threads_end_with_their_result(self):
        for args in (["install", "2", "Main", "PvP"], ["uninstall", "2", "Main", "PvP", "--jobs", "2"]):
            with self.subTest(args=args):
                code, out, err = self.run_cli("--json", *args)
                # PvP has no server key, so the batch fails (1) but still reports each server.
                self.assertEqual(code, 1, err)
                servers = sorted(r["server"] for r in json.loads(out))
                self.assertEqual(servers, ["Main", "PvP"], out)


if __name__ == "__main__":
    unittest.main()
