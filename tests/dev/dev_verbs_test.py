"""The ./dev verbs: each builds and runs what it needs whatever verb ran before it in the same
build folder, and `run` builds only the program it opens.

They run against a stand-in project that has the real one's options and the target names the
verbs build (a real release build takes minutes); each of its programs is a stub that records
that it ran."""

import os
import shutil
import subprocess
import tempfile
import unittest

SOURCE_DIR = os.environ.get("UPM_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))

STAND_IN = r"""
cmake_minimum_required(VERSION 3.25)
project(stand_in C)
option(UPM_GUI "" ON)
option(UPM_BENCH "" ON)
option(UPM_SANITIZE "" OFF)
option(UPM_FUZZ "" OFF)
option(UPM_WERROR "" OFF)
function(stub name folder)
  add_executable(${name} stub.c)
  target_compile_definitions(${name} PRIVATE "STUB_NAME=\"${name}\"" "STUB_LOG=\"${CMAKE_SOURCE_DIR}/ran.log\"")
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/${folder})
endfunction()
stub(unturned-plugin-manager src/gui)
stub(test_stand_in tests)
enable_testing()
add_test(NAME stand_in COMMAND test_stand_in)
if(UPM_BENCH)
  add_custom_target(upm_benchmarks)
  stub(bench_stand_in bench)
  # Qt's automoc leaves a folder of this name beside each program: not a benchmark to run.
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/bench/bench_stand_in_autogen)
  add_dependencies(upm_benchmarks bench_stand_in)
endif()
"""

STUB = r"""#include <stdio.h>
int main(void) {
    FILE* log = fopen(STUB_LOG, "a");
    if (!log) return 1;
    fprintf(log, "%s\n", STUB_NAME);
    return fclose(log) != 0;
}
"""


def write(path, text, mode=0o644):
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)
    os.chmod(path, mode)


class DevVerbsTest(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="upm-dev-")
        self.addCleanup(shutil.rmtree, self.root, True)
        shutil.copy(os.path.join(SOURCE_DIR, "dev"), self.root)
        write(os.path.join(self.root, "CMakeLists.txt"), STAND_IN)
        write(os.path.join(self.root, "stub.c"), STUB)
        # Every package counts as installed, so no verb goes to the package manager.
        tools = os.path.join(self.root, "tools-bin")
        os.mkdir(tools)
        write(os.path.join(tools, "dpkg-query"), "#!/bin/sh\nprintf 'install ok installed'\n", 0o755)
        self.env = dict(os.environ, PATH=tools + os.pathsep + os.environ.get("PATH", ""))
        self.env.pop("CI", None)
        self.log = os.path.join(self.root, "ran.log")

    def dev(self, *args):
        """Runs a verb and gives the stubs it ran, in order."""
        if os.path.exists(self.log):
            os.remove(self.log)
        result = subprocess.run([os.path.join(self.root, "dev"), *args], cwd=self.root, env=self.env,
                                capture_output=True, text=True, timeout=240)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        if not os.path.exists(self.log):
            return []
        with open(self.log, encoding="utf-8") as f:
            return f.read().split()

    def built(self, path):
        return os.path.exists(os.path.join(self.root, "build", "release", path))

    def test_each_verb_does_its_job_whatever_ran_before(self):
        self.assertEqual(self.dev("run"), ["unturned-plugin-manager"])
        self.assertEqual(self.dev("bench"), ["bench_stand_in"])
        self.assertEqual(self.dev("run"), ["unturned-plugin-manager"])
        self.assertEqual(self.dev("bench"), ["bench_stand_in"])

    def test_run_builds_only_the_program(self):
        self.assertEqual(self.dev("run"), ["unturned-plugin-manager"])
        self.assertTrue(self.built(os.path.join("src", "gui", "unturned-plugin-manager")))
        self.assertFalse(self.built(os.path.join("tests", "test_stand_in")))
        self.assertFalse(self.built(os.path.join("bench", "bench_stand_in")))


if __name__ == "__main__":
    unittest.main()
