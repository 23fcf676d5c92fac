"""How the suite starts the command line it tests, and the forms that program's system gives what
it reads and prints. The Linux program runs as it is. The Windows program (the Windows build sets
UPM_WINE_RUN, UPM_WINE_PREFIX and UPM_WINE_DLLS) runs under Wine through tools/wine/wine-run, in
the build's prefix with its one warmed wineserver; it sees the Linux file system as drive Z:, so
every path it is given or prints is Z:\\ and backslashes."""

import os

WINE_RUN = os.environ.get("UPM_WINE_RUN", "")
WINE_PREFIX = os.environ.get("UPM_WINE_PREFIX", "")
WINE_DLLS = os.environ.get("UPM_WINE_DLLS", "")
WINDOWS = bool(WINE_RUN)

# How a protected APPKEY is stored: the data-protection API's value on Windows, the key file's on Linux.
PROTECTED = "dpapi1:" if WINDOWS else "enc1:"
# The locale the program is started in. Wine turns a Linux command line into the Windows one by
# the Linux locale's encoding, so a Chinese folder name given to the Windows program needs a UTF-8
# locale on the Linux side; on Windows itself the wide command line has no such step.
LOCALE = "C.UTF-8" if WINDOWS else "C"
# How long one run may take: Wine starts slower, the more so on a busy machine.
RUN_SECONDS = 120 if WINDOWS else 60


def native(*parts):
    """The path joined from its parts as the program under test names it."""
    path = os.path.join(*parts)
    return "Z:" + path.replace("/", "\\") if WINDOWS else path


def command(program, arguments):
    """The command that starts program (a file of the build) with the arguments."""
    if WINDOWS:
        return [WINE_RUN, WINE_PREFIX, WINE_DLLS, program, *arguments]
    return [program, *arguments]


def check_set_up(program):
    if not program or not os.path.isfile(program):
        raise AssertionError("UPM_CLI must name the built command line")
    if WINDOWS and not os.path.isfile(WINE_RUN):
        raise AssertionError("UPM_WINE_RUN must name tools/wine/wine-run")


def without_windows_form(case, why):
    """Skips the case (or the subTest it runs in) under Windows: what it tests has no Windows form."""
    if WINDOWS:
        case.skipTest("no Windows form: " + why)
