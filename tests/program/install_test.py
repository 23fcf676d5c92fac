"""cmake --install into a fresh prefix: the program, its desktop entry and its icon land where a
desktop looks for them, and the installed program is the built one."""

import configparser
import filecmp
import os
import shutil
import subprocess
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree

BUILD_DIR = os.environ.get("UPM_BUILD_DIR", "")
PROGRAM = os.environ.get("UPM_PROGRAM", "")


class InstallTest(unittest.TestCase):
    def test_install_tree(self):
        prefix = tempfile.mkdtemp(prefix="upm-install-")
        self.addCleanup(shutil.rmtree, prefix, True)
        subprocess.run(["cmake", "--install", BUILD_DIR, "--prefix", prefix], check=True,
                       capture_output=True, timeout=120)
        program = os.path.join(prefix, "bin", "unturned-plugin-manager")
        self.assertTrue(os.access(program, os.X_OK))
        self.assertTrue(filecmp.cmp(program, PROGRAM, shallow=False))
        # The command line lands beside it (they find the same settings file), with its compressed
        # manual page and completion.
        for installed in ("bin/unturned-plugin-manager-cli", "share/man/man1/unturned-plugin-manager-cli.1.gz",
                          "share/bash-completion/completions/unturned-plugin-manager-cli"):
            self.assertTrue(os.path.isfile(os.path.join(prefix, installed)), installed)

        entry = configparser.ConfigParser(interpolation=None)
        entry.optionxform = str
        entry.read(os.path.join(prefix, "share", "applications", "unturned-plugin-manager.desktop"),
                   encoding="utf-8")
        desktop = entry["Desktop Entry"]
        self.assertEqual(desktop["Type"], "Application")
        self.assertEqual(desktop["Exec"], "unturned-plugin-manager")
        self.assertEqual(desktop["Icon"], "unturned-plugin-manager")
        self.assertEqual(desktop["Name[zh_CN]"], "Unturned插件管理软件")

        icon = os.path.join(prefix, "share", "icons", "hicolor", "scalable", "apps",
                            "unturned-plugin-manager.svg")
        self.assertEqual(ElementTree.parse(icon).getroot().tag, "{http://www.w3.org/2000/svg}svg")


if __name__ == "__main__":
    unittest.main()
