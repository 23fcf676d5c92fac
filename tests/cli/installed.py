"""Runs the command line as an installed copy would run: from a folder under /usr, where the
packages put it, and as an ordinary user. Neither touches the machine: the folder is the test's
own, bind-mounted over /usr/local/bin in a mount namespace of the run's own (unshare), and the
user is "nobody" (setpriv) when the tests run as root."""

import os
import shutil

NOBODY = 65534
INSTALLED_FOLDER = "/usr/local/bin"


def as_user(command, user):
    """The command run as the user ("root" or "nobody"); as root only when the tests are root."""
    if user == "nobody" and os.geteuid() == 0:
        return ["setpriv", f"--reuid={NOBODY}", f"--regid={NOBODY}", "--clear-groups", "--"] + command
    return command


def installed_copy(program, root):
    """A folder under root holding a copy of the program, to mount as /usr/local/bin."""
    folder = os.path.join(root, "usr-local-bin")
    os.makedirs(folder, exist_ok=True)
    shutil.copy2(program, folder)
    os.chmod(folder, 0o755)
    return folder


def installed_command(folder, name, args, user="root"):
    """The program named in the folder, run as /usr/local/bin/NAME with the arguments."""
    inner = as_user([os.path.join(INSTALLED_FOLDER, name)] + list(args), user)
    return ["unshare", "--mount", "--propagation", "private", "sh", "-c",
            'mount --bind "$0" "$1" && shift && exec "$@"', folder, INSTALLED_FOLDER] + inner


def hand_to_nobody(path):
    """Gives the tree to "nobody", so the program run as that user owns its files."""
    if os.geteuid() != 0:
        return
    for root, folders, files in os.walk(path):
        os.chown(root, NOBODY, NOBODY)
        for name in folders + files:
            os.lchown(os.path.join(root, name), NOBODY, NOBODY)
