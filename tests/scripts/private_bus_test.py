#!/usr/bin/env python3
"""scripts/private-bus --temporary-folder: what the bus's services write
after the command ended (xfconfd saving its settings when it is stopped) is
removed with the bus's folder, and a bus inside another's run is made beside
it, so that socket paths below it stay short."""

import os
import shutil
import subprocess
import tempfile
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


if __name__ == "__main__":
    unittest.main()
