#!/usr/bin/env bash
# Cost of the island's motion in the running application: the island is
# hovered open and left to collapse N times with xdotool under Xvfb and
# openbox, in a private home. Prints the CPU time of the whole process per
# open + close cycle, the frames presented per cycle and the slowest frame's
# main-thread CPU time (from the frame tick through the repaint and flush,
# counted by the application itself when TARROWIN_FRAME_STATS names a file).
#
# Usage: bench/motion.sh [path/to/tarrowin] [cycles]
#   The binary defaults to build/release/src/app/tarrowin; cycles to 10.
#   TARROWIN_MOTION_SCALE=2 runs the display at device pixel ratio 2.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BIN="${1:-$ROOT/build/release/src/app/tarrowin}"
CYCLES="${2:-10}"
SCALE="${TARROWIN_MOTION_SCALE:-1}"
[ -x "$BIN" ] || { echo "no executable at $BIN (build it first)" >&2; exit 1; }
command -v xdotool >/dev/null || { echo "xdotool is needed" >&2; exit 1; }

source "$ROOT/bench/session.sh"
start_virtual_display "$((1920 * SCALE))x$((1080 * SCALE))"
xdotool mousemove "$((960 * SCALE))" "$((700 * SCALE))"
private_home app
[ "$SCALE" != 1 ] && export QT_SCALE_FACTOR="$SCALE"
export TARROWIN_FRAME_STATS="$WORK/frames.txt"
launch_app "$BIN"

find_panel
CAPSULE_X=$((X + WIDTH / 2))
CAPSULE_Y=$((Y + 14 * SCALE))

cycle() {
  xdotool mousemove "$CAPSULE_X" "$CAPSULE_Y"
  sleep 2.2 # hover delay, opening and the content's reveal
  xdotool mousemove "$((960 * SCALE))" "$((700 * SCALE))"
  sleep 2.0 # collapse
}

sleep 3 # let start-up settle
cycle   # the first opening builds the pages: not counted
sleep 1
: >"$TARROWIN_FRAME_STATS"
before="$(ticks)"
for _ in $(seq 1 "$CYCLES"); do cycle; done
after="$(ticks)"
sleep 1 # the last motion's summary

awk -v a="$after" -v b="$before" -v hz="$HZ" -v n="$CYCLES" '
  { for (i = 1; i <= NF; ++i) { split($i, kv, "="); v[kv[1]] = kv[2] }
    frames += v["frames"]; total += v["total_ms"]; if (v["slowest_ms"] > slowest) slowest = v["slowest_ms"] }
  END {
    printf "CPU time per open + close cycle: %.3f s (%d cycles)\n", (a - b) / hz / n, n
    printf "frames presented per cycle: %.1f\n", frames / n
    if (frames > 0) printf "main-thread time per frame: %.2f ms on average, %.2f ms at most\n", total / frames, slowest
  }' "$TARROWIN_FRAME_STATS"
