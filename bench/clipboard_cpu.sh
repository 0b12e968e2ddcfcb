#!/usr/bin/env bash
# What the open clipboard tab costs after a burst of copies: the island is
# opened on its clipboard tab and pinned, 50 texts are copied with xclip,
# and once the history holds them the application's CPU time (user +
# system, every thread, from /proc/PID/stat) is measured over the next
# minute, while the cards' ages change. Goal: at most 2 % of one core.
#
# Usage: bench/clipboard_cpu.sh [path/to/tarrowin] [seconds]
#   The binary defaults to build/release/src/app/tarrowin; the measurement
#   to 60 seconds. CLIPBOARD_CPU_SHOT=file.png keeps a screenshot taken as
#   the measurement begins.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BIN="$(realpath "${1:-$ROOT/build/release/src/app/tarrowin}")"
MEASURE="${2:-60}"
[ -x "$BIN" ] || { echo "no executable at $BIN (build it first)" >&2; exit 1; }
for tool in xdotool xclip python3; do
  command -v "$tool" >/dev/null || { echo "$tool is needed" >&2; exit 1; }
done

source "$ROOT/bench/session.sh"
start_virtual_display
xdotool mousemove 960 700
private_home app
export HOME="$WORK/app/home"
mkdir -p "$HOME"
launch_app "$BIN"
find_panel
sleep 3

# The clipboard tab, pinned open; the pointer then leaves the island.
hover_open
xdotool mousemove "$(tab_x clipboard)" 16 click 1
sleep 1
xdotool mousemove "$(tab_x pin)" 16 click 1
sleep 1
xdotool mousemove 960 900
sleep 2

texts() {
  python3 - "$XDG_DATA_HOME/com.personal.Tarrowin/ClipboardHistory/history.json" <<'PY' 2>/dev/null || echo 0
import json, sys
print(sum(1 for r in json.load(open(sys.argv[1])) if r.get("kind") == "text"))
PY
}
# 50 copies, each long enough apart for the history to take it.
for i in $(seq 1 50); do
  copy_text "burst copy $i: $(date +%s%N)"
  sleep 0.9
done
all_kept() { [ "$(texts)" -ge 50 ]; }
kept=yes
wait_until 60 all_kept || kept="no ($(texts) kept)"

[ -z "${CLIPBOARD_CPU_SHOT:-}" ] || import -window root "$CLIPBOARD_CPU_SHOT" 2>/dev/null || true
before="$(ticks)"
sleep "$MEASURE"
after="$(ticks)"
awk -v a="$after" -v b="$before" -v hz="$HZ" -v w="$MEASURE" -v k="$kept" 'BEGIN {
  printf "CPU after a burst of 50 copies, clipboard tab open: %.2f %% of a core over %d s (goal 2 %%; all 50 kept: %s)\n",
    (a - b) / hz / w * 100, w, k }'
