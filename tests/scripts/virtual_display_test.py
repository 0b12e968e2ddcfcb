#!/usr/bin/env python3
"""scripts/common.sh's virtual display over stand-ins for Xvfb and openbox:
one that never has a display, one that ends at once, a window manager that
ends every time it is started: each start says why it failed and leaves no process behind."""

import os
import signal
import subprocess
import tempfile
import time
import unittest

COMMON = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "common.sh")


def time_factor():
    """How many times longer anything may take in this run (scripts/test
    sets TARROWIN_TEST_TIME_FACTOR for a machine whose cores are shared)."""
    try:
        return max(1.0, min(float(os.environ.get("TARROWIN_TEST_TIME_FACTOR", "1")), 100.0))
    except ValueError:
        return 1.0


# How long a real server and window manager may take to come up: what
# scripts/common.sh allows them, stretched as every test bound is. With many
# displays in use Xvfb's -displayfd tries one number after another, and a
# crowded machine starts each try late.
REAL_START_SECONDS = int(180 * time_factor())

# Writes its pid (and its child's) to $RECORD, then acts as told.
NEVER_READY = """#!/bin/sh
sleep 600 &
echo "$$ $!" >> "$RECORD"
wait
"""
ENDS_AT_ONCE = """#!/bin/sh
echo "$$" >> "$RECORD"
echo "no screens found" >&2
exit 3
"""

REAL_SERVER = """#!/bin/sh
echo "$$" >> "$RECORD"
exec /usr/bin/Xvfb "$@"
"""

# The real Xvfb, whose display number reaches the script in two writes with
# more than the script's one-second read between them (as a starved shell
# may meet it: woken between the digits and the newline).
SPLIT_NUMBER_SERVER = """#!/bin/bash
echo "$$" >> "$RECORD"
args=()
while [ $# -gt 0 ]; do
  if [ "$1" = -displayfd ]; then shift 2; continue; fi
  args+=("$1"); shift
done
dir=$(mktemp -d)
mkfifo "$dir/n"
/usr/bin/Xvfb -displayfd 5 "${args[@]}" 5>"$dir/n" &
server=$!
read -r n <"$dir/n"
rm -rf "$dir"
printf '%s' "${n:0:1}" >&3
sleep 1.6
printf '%s\\n' "${n:1}" >&3
echo "$n" > "$RECORD.number"
wait "$server"
"""


def alive(pid):
    """Runs, and is no zombie."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


class VirtualDisplayStart(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.bin = os.path.join(self.dir.name, "bin")
        os.mkdir(self.bin)
        self.record = os.path.join(self.dir.name, "record")

    def tearDown(self):
        for pid in self.recorded():
            try:
                os.kill(pid, signal.SIGKILL)
            except OSError:
                pass
        self.dir.cleanup()

    def plant(self, name, text):
        path = os.path.join(self.bin, name)
        with open(path, "w") as f:
            f.write(text)
        os.chmod(path, 0o755)

    def recorded(self):
        if not os.path.exists(self.record):
            return []
        with open(self.record) as f:
            return [int(p) for p in f.read().split()]

    # `bound`: what the start allows before it gives up. The stand-ins that
    # never have a display are given up on after it; that wait is what they
    # test, so theirs is short.
    def start(self, bound=2):
        env = dict(os.environ, PATH=self.bin + ":" + os.environ["PATH"], RECORD=self.record,
                   TARROWIN_DISPLAY_START_SECONDS=str(bound))
        env.pop("DISPLAY", None)
        # As scripts/test runs it: the stop at the end as well.
        script = f'set -euo pipefail; source "{COMMON}"; trap stop_virtual_display EXIT; start_virtual_display'
        return subprocess.run(["bash", "-c", script], env=env, capture_output=True, text=True,
                              timeout=2 * bound + 120 * time_factor())

    def assertNothingLeft(self):
        # The kernel ends killed processes a moment later; the script has
        # waited for them, so none may be left now.
        left = [pid for pid in self.recorded() if alive(pid)]
        self.assertEqual(left, [], "left running")

    def test_a_server_without_a_display_is_stopped_with_what_it_did(self):
        self.plant("Xvfb", NEVER_READY)
        result = self.start()
        self.assertNotEqual(result.returncode, 0)
        self.assertIn("Xvfb had no display after 2 s, though it still ran", result.stderr)
        self.assertIn("it was stopped", result.stderr)
        self.assertEqual(len(self.recorded()), 2, result.stderr)
        self.assertNothingLeft()

    def test_a_server_that_ends_is_named_with_its_status_and_output(self):
        self.plant("Xvfb", ENDS_AT_ONCE)
        result = self.start()
        self.assertNotEqual(result.returncode, 0)
        self.assertIn("Xvfb ended (exit status 3)", result.stderr)
        self.assertIn("no screens found", result.stderr)
        self.assertNothingLeft()

    def test_a_window_manager_that_ends_stops_the_server_too(self):
        # The real Xvfb; the window manager ends at once.
        self.plant("Xvfb", REAL_SERVER)
        self.plant("openbox", ENDS_AT_ONCE)
        result = self.start(bound=REAL_START_SECONDS)
        self.assertNotEqual(result.returncode, 0)
        # Started three times on a display that answers, then reported.
        self.assertEqual(result.stderr.count("starting it again"), 2, result.stderr)
        self.assertIn("openbox ended (exit status 3) after", result.stderr)
        self.assertEqual(len(self.recorded()), 4, result.stderr)
        self.assertNothingLeft()

    def test_a_display_number_written_in_two_parts_is_read_whole(self):
        self.plant("Xvfb", SPLIT_NUMBER_SERVER)
        env_script = 'echo "DISPLAY=$DISPLAY"'
        env = dict(os.environ, PATH=self.bin + ":" + os.environ["PATH"], RECORD=self.record,
                   TARROWIN_DISPLAY_START_SECONDS=str(REAL_START_SECONDS))
        env.pop("DISPLAY", None)
        script = (f'set -euo pipefail; source "{COMMON}"; trap stop_virtual_display EXIT; '
                  f'start_virtual_display; {env_script}')
        result = subprocess.run(["bash", "-c", script], env=env, capture_output=True, text=True,
                                timeout=2 * REAL_START_SECONDS + 120 * time_factor())
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(self.record + ".number") as f:
            number = f.read().strip()
        self.assertIn(f"DISPLAY=:{number}\n", result.stdout)
        self.assertNothingLeft()


if __name__ == "__main__":
    unittest.main()
