"""./dev package as a user runs it: the verb builds the Debian packages into build/package/ (the
folder it shares with a user's own runs), lintian finds no error and no warning in them, and the
command line package, unpacked, runs as an installed program for root and for an ordinary user,
with each one's settings file in that user's own config folder and nothing made under /usr.

The packages are unpacked with dpkg-deb -x into a temporary root instead of installed, so that
the machine's own /usr stays as it was; the unpacked /usr/bin is bind-mounted over /usr/local/bin
inside a mount namespace of the run's own (see installed.py)."""

import os
import shutil
import stat
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import installed  # noqa: E402

SOURCE_DIR = os.environ.get("UPM_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))
WITH_GUI = os.environ.get("UPM_WITH_GUI") == "ON"
CLI_PACKAGE, GUI_PACKAGE = "unturned-plugin-manager-cli", "unturned-plugin-manager"


def deb_field(deb, field):
    return subprocess.run(["dpkg-deb", "-f", deb, field], check=True, capture_output=True,
                          text=True).stdout.strip()


def deb_files(deb):
    listing = subprocess.run(["dpkg-deb", "-c", deb], check=True, capture_output=True, text=True).stdout
    return {line.split()[-1].lstrip(".") for line in listing.splitlines() if not line.endswith("/")}


def doc_files(package):
    return {f"/usr/share/doc/{package}/copyright", f"/usr/share/doc/{package}/changelog.gz"}


class PackageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        verb = [os.path.join(SOURCE_DIR, "dev"), "package"] + ([] if WITH_GUI else ["--no-gui"])
        env = dict(os.environ, UPM_JOBS=os.environ.get("UPM_PACKAGE_JOBS", "4"))
        done = subprocess.run(verb, cwd=SOURCE_DIR, env=env, capture_output=True, text=True, timeout=1500)
        if done.returncode != 0:
            raise AssertionError("./dev package failed:\n" + done.stdout[-4000:] + done.stderr[-4000:])
        # The verb's last lines name the packages it wrote.
        debs = [os.path.join(SOURCE_DIR, line) for line in done.stdout.splitlines() if line.endswith(".deb")]
        cls.debs = {deb_field(deb, "Package"): deb for deb in debs}

    def test_the_verb_writes_the_packages_with_their_files_and_fields(self):
        self.assertEqual(set(self.debs), {CLI_PACKAGE} | ({GUI_PACKAGE} if WITH_GUI else set()))
        cli = self.debs[CLI_PACKAGE]
        self.assertEqual(deb_files(cli), {
            "/usr/bin/unturned-plugin-manager-cli",
            "/usr/share/man/man1/unturned-plugin-manager-cli.1.gz",
            "/usr/share/bash-completion/completions/unturned-plugin-manager-cli"} | doc_files(CLI_PACKAGE))
        depends = deb_field(cli, "Depends")
        for library in ("libcurl", "libicu", "libsodium", "libc6"):
            self.assertIn(library, depends)
        for gui_library in ("libqt6", "libx11", "libfontconfig"):
            self.assertNotIn(gui_library, depends)
        self.assertEqual(deb_field(cli, "Recommends"), "bash-completion")
        for deb in self.debs.values():
            self.assertEqual(deb_field(deb, "Section"), "admin")
            self.assertNotIn("localhost", deb_field(deb, "Maintainer"))
        if WITH_GUI:
            gui = self.debs[GUI_PACKAGE]
            self.assertEqual(deb_files(gui), {
                "/usr/bin/unturned-plugin-manager",
                "/usr/share/man/man1/unturned-plugin-manager.1.gz",
                "/usr/share/applications/unturned-plugin-manager.desktop",
                "/usr/share/icons/hicolor/scalable/apps/unturned-plugin-manager.svg"} | doc_files(GUI_PACKAGE))
            gui_depends = deb_field(gui, "Depends")
            self.assertIn("libqt6widgets6", gui_depends)
            self.assertIn(CLI_PACKAGE, gui_depends)

    def test_lintian_finds_no_error_and_no_warning(self):
        done = subprocess.run(["lintian", "--no-tag-display-limit", *self.debs.values()], capture_output=True,
                              text=True, timeout=600)
        findings = [line for line in done.stdout.splitlines() if line[:2] in ("E:", "W:")]
        self.assertEqual(findings, [], done.stdout)
        self.assertIn(done.returncode, (0, 2), done.stderr)  # 2: tags below warnings only

    def test_the_unpacked_command_line_keeps_each_users_settings_in_their_own_folder(self):
        root = tempfile.mkdtemp(prefix="upm-package-")
        self.addCleanup(shutil.rmtree, root, True)
        os.chmod(root, 0o755)
        unpacked = os.path.join(root, "unpacked")
        subprocess.run(["dpkg-deb", "-x", self.debs[CLI_PACKAGE], unpacked], check=True, timeout=60)
        usr_before = sorted(os.path.join(r, n) for r, ds, fs in os.walk(os.path.join(unpacked, "usr"))
                            for n in ds + fs)
        game = os.path.join(root, "game")
        os.makedirs(os.path.join(game, "Servers", "Main"))
        open(os.path.join(game, "Unturned_Headless.x86_64"), "wb").close()
        for user in ("root", "nobody"):
            with self.subTest(user):
                home = os.path.join(root, "home-" + user)
                os.makedirs(home)
                if user == "nobody":
                    installed.hand_to_nobody(home)
                env = {"PATH": "/usr/bin:/bin", "HOME": home, "LANG": "C.UTF-8"}

                def run(*args):
                    command = installed.installed_command(os.path.join(unpacked, "usr", "bin"),
                                                          "unturned-plugin-manager-cli", args, user)
                    return subprocess.run(command, capture_output=True, text=True, env=env, timeout=60)

                done = run("game-dir", game)
                self.assertEqual(done.returncode, 0, done.stderr)
                done = run("--json", "servers")
                self.assertEqual((done.returncode, done.stderr), (0, ""))
                self.assertIn('"name":"Main"', done.stdout)
                settings = os.path.join(home, ".config", "unturned-plugin-manager", "Config.ini")
                with open(settings, "rb") as f:
                    self.assertIn(f"={game}/\r\n".encode(), f.read())
                self.assertEqual(stat.S_IMODE(os.stat(os.path.dirname(settings)).st_mode), 0o700)
        usr_after = sorted(os.path.join(r, n) for r, ds, fs in os.walk(os.path.join(unpacked, "usr")) for n in ds + fs)
        self.assertEqual(usr_after, usr_before, "nothing made under /usr")


if __name__ == "__main__":
    unittest.main()
