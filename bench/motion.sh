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
#   TARROWIN_MOTION_TAB=clipboard opens the island on its clipboard tab, with
#   TARROWIN_MOTION_RECORDS (50) texts copied with xclip into the history
#   before the cycles (scale 1 only).
#   Exits 1, naming the scenario (tab and scale), when a cycle's hover did
#   not open the island (its shape on the X server never grew to the open
#   island's), when it did not close again, or when no frame was presented:
#   the figures then measure nothing.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BIN="${1:-$ROOT/build/release/src/app/tarrowin}"
CYCLES="${2:-10}"
SCALE="${TARROWIN_MOTION_SCALE:-1}"
TAB="${TARROWIN_MOTION_TAB:-home}"
RECORDS="${TARROWIN_MOTION_RECORDS:-50}"
[ -x "$BIN" ] || { echo "no executable at $BIN (build it first)" >&2; exit 1; }
command -v xdotool >/dev/null || { echo "xdotool is needed" >&2; exit 1; }
case "$TAB" in
  home) ;;
  clipboard)
    command -v xclip >/dev/null || { echo "xclip is needed" >&2; exit 1; }
    [ "$SCALE" = 1 ] || { echo "the clipboard tab runs at scale 1 only" >&2; exit 1; } ;;
  *) echo "TARROWIN_MOTION_TAB is home or clipboard" >&2; exit 1 ;;
esac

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

SCENARIO="the $TAB tab at scale $SCALE"
OPENED=0 CLOSED=0
# fail WHAT: the scenario did not happen; its figures would measure nothing.
fail() { echo "motion ($SCENARIO): $1: no figure" >&2; exit 1; }
# One hover open and collapse; OPENED and CLOSED count those that happened
# (asked of the X server, which the application does not answer: its CPU
# time is not touched).
cycle() {
  xdotool mousemove "$CAPSULE_X" "$CAPSULE_Y"
  sleep 2.2 # hover delay, opening and the content's reveal
  if wait_until 10 island_open; then OPENED=$((OPENED + 1)); fi
  xdotool mousemove "$((960 * SCALE))" "$((700 * SCALE))"
  sleep 2.0 # collapse
  if wait_until 10 island_closed; then CLOSED=$((CLOSED + 1)); fi
}

sleep 3 # let start-up settle
if [ "$TAB" = clipboard ]; then
  records() {
    python3 - "$XDG_DATA_HOME/com.personal.Tarrowin/ClipboardHistory/history.json" <<'PY' 2>/dev/null || echo 0
import json, sys
print(len(json.load(open(sys.argv[1]))))
PY
  }
  for i in $(seq 1 "$RECORDS"); do
    copy_text "motion record $i: $(date +%s%N)"
    sleep 0.4
  done
  all_kept() { [ "$(records)" -ge "$RECORDS" ]; }
  wait_until 60 all_kept || { echo "the history kept only $(records) of $RECORDS records" >&2; exit 1; }
  # The clipboard tab stays selected for the openings that follow.
  xdotool mousemove "$CAPSULE_X" "$CAPSULE_Y"
  sleep 2.2
  wait_until 10 island_open || fail "hovering the capsule did not open the island to choose its clipboard tab"
  xdotool mousemove "$(tab_x clipboard)" 16 click 1
  sleep 1
  xdotool mousemove "$((960 * SCALE))" "$((700 * SCALE))"
  sleep 2.0
fi
cycle   # the first opening builds the pages: not counted
[ "$OPENED" = 1 ] || fail "hovering the capsule did not open the island (its shape stayed $(panel_shape_width) pixels wide)"
[ "$CLOSED" = 1 ] || fail "the island did not close when the pointer left"
OPENED=0 CLOSED=0
sleep 1
: >"$TARROWIN_FRAME_STATS"
before="$(ticks)"
for _ in $(seq 1 "$CYCLES"); do cycle; done
after="$(ticks)"
sleep 1 # the last motion's summary

awk -v a="$after" -v b="$before" -v hz="$HZ" -v n="$CYCLES" -v tab="$TAB" '
  { for (i = 1; i <= NF; ++i) { split($i, kv, "="); v[kv[1]] = kv[2] }
    frames += v["frames"]; total += v["total_ms"]; if (v["slowest_ms"] > slowest) slowest = v["slowest_ms"] }
  END {
    printf "CPU time per open + close cycle on the %s tab: %.3f s (%d cycles)\n", tab, (a - b) / hz / n, n
    printf "frames presented per cycle: %.1f\n", frames / n
    if (frames > 0) printf "main-thread time per frame: %.2f ms on average, %.2f ms at most\n", total / frames, slowest
  }' "$TARROWIN_FRAME_STATS"
echo "cycles that opened the island: $OPENED of $CYCLES; closed it: $CLOSED of $CYCLES"
[ "$OPENED" = "$CYCLES" ] || fail "the island opened in $OPENED of $CYCLES cycles"
[ "$CLOSED" = "$CYCLES" ] || fail "the island closed in $CLOSED of $CYCLES cycles"
[ "$(awk '{ for (i = 1; i <= NF; ++i) if ($i ~ /^frames=/) n += substr($i, 8) } END { print n + 0 }' \
  "$TARROWIN_FRAME_STATS")" -gt 0 ] || fail "no frame was presented"
