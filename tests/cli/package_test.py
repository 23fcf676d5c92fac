"""The Debian packages CPack builds: the command line package holds the CLI, its manual page and
completion and depends on no Qt or X library; the window package holds the window program and
depends on the command line package."""

import os
import shutil
import subprocess
import tempfile
import unittest

BUILD_DIR = os.environ.get("UPM_BUILD_DIR", "")
WITH_GUI = os.environ.get("UPM_WITH_GUI") == "ON"


def deb_field(deb, field):
    return subprocess.run(["dpkg-deb", "-f", deb, field], check=True, capture_output=True,
                          text=True).stdout.strip()


def deb_files(deb):
    listing = subprocess.run(["dpkg-deb", "-c", deb], check=True, capture_output=True, text=True).stdout
    return {line.split()[-1].lstrip(".") for line in listing.splitlines() if not line.endswith("/")}


class PackageTest(unittest.TestCase):
    def test_packages_hold_their_programs_and_declare_their_dependencies(self):
        out = tempfile.mkdtemp(prefix="upm-package-")
        self.addCleanup(shutil.rmtree, out, True)
        subprocess.run(["cpack", "-G", "DEB", "-B", out, "--config",
                        os.path.join(BUILD_DIR, "CPackConfig.cmake")], check=True, capture_output=True,
                       timeout=600)
        debs = {deb_field(os.path.join(out, f), "Package"): os.path.join(out, f)
                for f in os.listdir(out) if f.endswith(".deb")}
        self.assertEqual(set(debs), {"unturned-plugin-manager-cli"} | ({"unturned-plugin-manager"} if WITH_GUI else set()))

        cli = debs["unturned-plugin-manager-cli"]
        self.assertEqual(deb_files(cli), {
            "/usr/bin/unturned-plugin-manager-cli",
            "/usr/share/man/man1/unturned-plugin-manager-cli.1",
            "/usr/share/bash-completion/completions/unturned-plugin-manager-cli"})
        depends = deb_field(cli, "Depends")
        for library in ("libcurl", "libicu", "libsodium", "libc6"):
            self.assertIn(library, depends)
        for gui_library in ("libqt6", "libx11", "libfontconfig"):
            self.assertNotIn(gui_library, depends)

        if WITH_GUI:
            gui = debs["unturned-plugin-manager"]
            self.assertIn("/usr/bin/unturned-plugin-manager", deb_files(gui))
            self.assertNotIn("/usr/bin/unturned-plugin-manager-cli", deb_files(gui))
            gui_depends = deb_field(gui, "Depends")
            self.assertIn("libqt6widgets6", gui_depends)
            self.assertIn("unturned-plugin-manager-cli", gui_depends)


if __name__ == "__main__":
    unittest.main()
