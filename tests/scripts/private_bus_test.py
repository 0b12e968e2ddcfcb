#!/usr/bin/env python3
"""scripts/private-bus --temporary-folder: what the bus's services write
after the command ended (xfconfd saving its settings when it is stopped) is
removed with the bus's folder, and a bus inside another's run is made beside
it, so that socket paths below it stay short. --keep-while-used: a program
the command started keeps the bus after the command ended, and the bus goes
once that program has ended; what the bus started for itself (the desktop's
portals, whose document store mounts a FUSE file system from a helper in a
session of its own) never keeps it. Each test ends what it started, whatever
its outcome."""

import os
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

PRIVATE_BUS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "private-bus")

# Points the bus's activated services at a home inside the command's TMPDIR,
# has xfconfd change a setting (it saves it when stopped), and removes that
# home before it ends, as a test program removes its folders.
SAVES_AFTER_THE_END = """
export HOME="$TMPDIR/home" XDG_CONFIG_HOME="$TMPDIR/home/config"
mkdir -p "$XDG_CONFIG_HOME"
dbus-update-activation-environment HOME XDG_CONFIG_HOME
xfconf-query -c xfce4-desktop -p /backdrop/test -n -t string -s v
rm -rf "$TMPDIR/home"
"""


def left_in(folder):
    found = []
    for root, dirs, files in os.walk(folder):
        found += [os.path.join(root, name) for name in dirs + files]
    return sorted(found)


class PrivateBusTemporaryFolder(unittest.TestCase):
    def setUp(self):
        if not shutil.which("xfconf-query"):
            self.skipTest("xfconf is not installed")
        self.outer = tempfile.TemporaryDirectory()
        self.env = dict(os.environ, TMPDIR=self.outer.name)
        self.env.pop("TARROWIN_OUTER_TMPDIR", None)

    def tearDown(self):
        self.outer.cleanup()

    def run_bus(self, options, script):
        return subprocess.run(["bash", PRIVATE_BUS, *options, "--", "sh", "-c", script],
                              env=self.env, capture_output=True, text=True, timeout=120)

    def test_what_a_service_saves_after_the_command_goes_with_the_bus(self):
        result = self.run_bus(["--temporary-folder"], SAVES_AFTER_THE_END)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(left_in(self.outer.name), [])

    def test_without_its_own_folder_the_saved_settings_stay(self):
        # The case the option is for, shown on the same service.
        result = self.run_bus([], SAVES_AFTER_THE_END)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn(os.path.join(self.outer.name, "home", "config", "xfce4", "xfconf", "xfce-perchannel-xml",
                                   "xfce4-desktop.xml"), left_in(self.outer.name))

    def test_a_bus_inside_another_is_made_beside_it(self):
        inner = 'bash "$0" --temporary-folder -- sh -c \'echo "$TMPDIR"\''
        result = subprocess.run(["bash", PRIVATE_BUS, "--temporary-folder", "--", "sh", "-c", inner, PRIVATE_BUS],
                                env=self.env, capture_output=True, text=True, timeout=120)
        self.assertEqual(result.returncode, 0, result.stderr)
        folder = result.stdout.strip()
        self.assertEqual(os.path.dirname(os.path.dirname(folder)), self.outer.name, folder)
        self.assertEqual(left_in(self.outer.name), [])


# Starts GIO's bus monitor (it ends when its bus goes, as GTK programs do) in
# a session of its own, as a shortcut's editor is started, and ends once the
# monitor is connected; prints the monitor's pid and the bus's address.
STARTS_A_BUS_USER = """
setsid gdbus monitor --session --dest org.freedesktop.DBus >"$1" 2>&1 </dev/null &
until grep -q 'is owned by' "$1"; do kill -0 $! || exit 1; sleep 0.05; done
echo "$! $DBUS_SESSION_BUS_ADDRESS"
"""


def runs(pid):
    try:
        with open(f"/proc/{pid}/stat") as stat:
            return stat.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


def describe(pids):
    names = []
    for pid in pids:
        try:
            with open(f"/proc/{pid}/comm") as comm:
                names.append(f"{pid} ({comm.read().strip()})")
        except OSError:
            names.append(str(pid))
    return ", ".join(names)


def mounts_under(folder):
    with open("/proc/self/mounts") as mounts:
        points = [line.split()[1] for line in mounts if len(line.split()) > 1]
    return [point for point in points if point == folder or point.startswith(folder + "/")]


def bus_processes(outer):
    """What runs for a bus made in `outer`: every process started with a
    runtime folder there (private-bus gives its bus one in its own folder)."""
    found = []
    for name in os.listdir("/proc"):
        if not name.isdigit() or int(name) == os.getpid():
            continue
        try:
            with open(f"/proc/{name}/environ", "rb") as environ:
                entries = environ.read().split(b"\0")
        except OSError:
            continue
        if any(entry.startswith(f"XDG_RUNTIME_DIR={outer}/".encode()) for entry in entries) and runs(int(name)):
            found.append(int(name))
    return found


def end_bus_processes(outer):
    """Kills whatever still runs for a bus made in `outer` and unmounts what
    is mounted there (a FUSE file system whose server was killed)."""
    wait_until(lambda: [os.kill(pid, signal.SIGKILL) for pid in bus_processes(outer)] == [], bound=30)
    for point in mounts_under(outer):
        subprocess.run(["fusermount3", "-u", "-z", point], capture_output=True, timeout=60)


def wait_until(condition, bound=120):
    """Polls for the event; the bound only ends a test that would hang."""
    end = time.monotonic() + bound
    while not condition():
        if time.monotonic() > end:
            return False
        time.sleep(0.05)
    return True


class PrivateBusKeptWhileUsed(unittest.TestCase):
    def setUp(self):
        self.outer = tempfile.TemporaryDirectory()
        self.env = dict(os.environ, TMPDIR=self.outer.name)
        self.env.pop("TARROWIN_OUTER_TMPDIR", None)
        self.env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        self.monitor = None

    def tearDown(self):
        if self.monitor and runs(self.monitor):
            os.kill(self.monitor, signal.SIGKILL)
        end_bus_processes(self.outer.name)
        wait_until(lambda: left_in(self.outer.name) == [], bound=30)
        self.outer.cleanup()

    def start_user(self, options):
        log = os.path.join(self.outer.name, "monitor.log")
        result = subprocess.run(["bash", PRIVATE_BUS, *options, "--", "sh", "-c", STARTS_A_BUS_USER, "sh", log],
                                env=self.env, capture_output=True, text=True, timeout=120)
        self.assertEqual(result.returncode, 0, result.stderr)
        pid, address = result.stdout.split(" ", 1)
        self.monitor = int(pid)
        return address.strip()

    def bus_answers(self, address):
        return subprocess.run(["dbus-send", f"--bus={address}", "--print-reply", "--dest=org.freedesktop.DBus",
                               "/", "org.freedesktop.DBus.GetId"], capture_output=True, timeout=60).returncode == 0

    def test_the_bus_stays_while_a_program_the_command_started_uses_it(self):
        address = self.start_user(["--keep-while-used"])
        self.assertTrue(self.bus_answers(address), "the bus stopped with the command")
        self.assertTrue(runs(self.monitor), "the program lost its bus")
        os.kill(self.monitor, signal.SIGTERM)
        self.assertTrue(wait_until(lambda: not self.bus_answers(address)), "the bus outlived its last user")
        self.assertTrue(wait_until(lambda: left_in(self.outer.name) in ([], [os.path.join(self.outer.name,
                                                                                           "monitor.log")])),
                        left_in(self.outer.name))

    def test_without_the_option_the_bus_stops_with_the_command(self):
        # The case the option is for: the program ends with its bus.
        address = self.start_user([])
        self.assertFalse(self.bus_answers(address))
        self.assertTrue(wait_until(lambda: not runs(self.monitor)), "the program outlived its bus")


# Reads a setting through the desktop's settings portal, as the application
# does at its start, and waits until the portal's document store has mounted
# its file system (the FUSE helper then runs in a session of its own with
# the bus's address); prints the bus's address.
WAKES_THE_PORTALS = """
gdbus call --session --dest org.freedesktop.portal.Desktop --object-path /org/freedesktop/portal/desktop \
  --method org.freedesktop.portal.Settings.Read org.freedesktop.appearance color-scheme >/dev/null 2>&1
until grep -q " $XDG_RUNTIME_DIR/doc " /proc/self/mounts; do sleep 0.05; done
echo "$DBUS_SESSION_BUS_ADDRESS"
"""


class PrivateBusWithTheDesktopsServices(unittest.TestCase):
    def setUp(self):
        if not os.path.exists("/usr/share/dbus-1/services/org.freedesktop.portal.Documents.service"):
            self.skipTest("the desktop's portals are not installed")
        self.outer = tempfile.TemporaryDirectory()
        self.env = dict(os.environ, TMPDIR=self.outer.name)
        self.env.pop("TARROWIN_OUTER_TMPDIR", None)
        self.env.pop("DBUS_SESSION_BUS_ADDRESS", None)

    def tearDown(self):
        end_bus_processes(self.outer.name)
        wait_until(lambda: left_in(self.outer.name) == [], bound=30)
        self.outer.cleanup()

    def test_what_the_bus_started_for_itself_does_not_keep_it(self):
        result = subprocess.run(["bash", PRIVATE_BUS, "--machine-services", "--keep-while-used", "--",
                                 "timeout", "120", "sh", "-c", WAKES_THE_PORTALS],
                                env=self.env, capture_output=True, text=True, timeout=180)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertTrue(wait_until(lambda: bus_processes(self.outer.name) == [] and
                                   mounts_under(self.outer.name) == []),
                        (describe(bus_processes(self.outer.name)), mounts_under(self.outer.name)))


if __name__ == "__main__":
    unittest.main()
