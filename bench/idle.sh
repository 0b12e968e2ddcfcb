#!/usr/bin/env bash
# Idle cost of the running application with the island collapsed: CPU time
# used per minute, how often its main thread woke up, and resident memory,
# measured under Xvfb with openbox.
#
# Usage: bench/idle.sh [path/to/tarrowin] [seconds]
#   The binary defaults to build/release/src/app/tarrowin; the measurement
#   window to 60 seconds (the figure is scaled to one minute).
#   IDLE_PLAYER=path/to/idle_player (built beside the benchmarks) measures
#   with a paused music player whose lyric line the capsule shows.
#   IDLE_SHORTCUT=1 measures with a shortcut running (one pinned to the
#   island, left running by an earlier start and taken up by this one): the
#   island is opened on its shortcuts card and closed, then measured; then
#   the settings window is opened on 指令, closed, and measured again.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BIN="${1:-$ROOT/build/release/src/app/tarrowin}"
MEASURED="${2:-60}"
[ -x "$BIN" ] || { echo "no executable at $BIN (build it first)" >&2; exit 1; }

source "$ROOT/bench/session.sh"
start_virtual_display
private_home app
if [ -n "${IDLE_SHORTCUT:-}" ]; then
  # A shortcut that runs for good, pinned to the island's first slot; its
  # tool (here a plain long sleep leading a session of its own, as a run's
  # tool does) is recorded as running, as a quit leaves a run.
  folder="$XDG_CONFIG_HOME/com.personal.Tarrowin/shortcuts"
  records="$XDG_DATA_HOME/com.personal.Tarrowin/running-shortcuts"
  mkdir -p "$folder" "$records"
  printf '#!/bin/sh\nexec sleep 100000\n' >"$folder/long-task"
  chmod +x "$folder/long-task"
  setsid sleep 100000 </dev/null >/dev/null 2>&1 &
  RUN_PID=$!
  helper "$RUN_PID"
  for _ in $(seq 1 50); do
    [ "$(awk '{print $5}' "/proc/$RUN_PID/stat" 2>/dev/null)" = "$RUN_PID" ] && break
    sleep 0.1
  done
  python3 - "$XDG_CONFIG_HOME/com.personal.Tarrowin/defaults.json" "$records" "$RUN_PID" <<'PY'
import base64, json, sys, uuid
defaults, records, pid = sys.argv[1], sys.argv[2], int(sys.argv[3])
name = "long-task"
shortcut = str(uuid.uuid5(uuid.UUID("5d6b2f0e-8c1a-4b7e-9f3d-2a4c6e8b0d13"), name)).upper()
item = {"id": shortcut, "name": name, "detailText": "", "isPinnedToIsland": True, "canRun": True,
        "order": 0, "shortcutIdentifier": shortcut}
slots = json.dumps([item, None], separators=(",", ":")).encode()
with open(defaults, "w") as f:
    # The shortcuts card shown, first in the row.
    json.dump({"settings.shortcuts": {"$data": base64.b64encode(slots).decode()},
               "settings.showShortcutsModule": True,
               "settings.moduleOrder": ["shortcuts", "weather", "todo", "media", "quickApps", "imageCard",
                                        "deviceInfo", "mirror"]}, f)
stat = open(f"/proc/{pid}/stat").read()
started = stat[stat.rindex(")") + 2:].split()[19]
boot = open("/proc/sys/kernel/random/boot_id").read().strip()
with open(f"{records}/{shortcut}.json", "w") as f:
    json.dump({"pid": pid, "startTime": started, "bootId": boot}, f)
PY
  launch_app "$BIN"
elif [ -n "${IDLE_PLAYER:-}" ]; then
  # The capsule's lyric line is on, the player shares the bus.
  mkdir -p "$XDG_CONFIG_HOME/com.personal.Tarrowin"
  printf '{"settings.showMusicLyrics": true}\n' \
    >"$XDG_CONFIG_HOME/com.personal.Tarrowin/defaults.json"
  launch_app "$BIN" "$IDLE_PLAYER"
else
  launch_app "$BIN"
fi

# Each wake-up of the main thread's event loop is a voluntary switch.
wakeups() { awk '/^voluntary_ctxt_switches:/ {print $2}' "/proc/$APP_PID/task/$APP_PID/status"; }

# measure LABEL: the CPU time and wake-ups of the next MEASURED seconds
# (find_panel sets WINDOW, the panel's X window).
measure() {
  local before after woken_before woken_after cpu_per_minute
  before="$(ticks)"
  woken_before="$(wakeups)"
  sleep "$MEASURED"
  after="$(ticks)"
  woken_after="$(wakeups)"
  cpu_per_minute="$(awk -v a="$after" -v b="$before" -v hz="$HZ" -v w="$MEASURED" \
    'BEGIN { printf "%.3f", (a - b) / hz * 60 / w }')"
  echo "$1idle CPU time: ${cpu_per_minute} s per minute (measured over ${MEASURED} s)"
  echo "$1main-thread wake-ups: $((woken_after - woken_before)) in ${MEASURED} s"
}

sleep 5 # let start-up settle
if [ -n "${IDLE_SHORTCUT:-}" ]; then
  find_panel
  hover_open
  leave_island
  wait_until 10 island_closed || { echo "the island did not close" >&2; exit 1; }
  sleep 1
  measure "shortcut running, island closed after showing its card: "
  open_settings
  # 指令, the seventh row of the sidebar.
  xdotool mousemove "$((SW_X + 95))" "$((SW_Y + $(cut -d' ' -f7 <<<"$SETTINGS_PAGE_YS")))" click 1
  sleep 2
  xdotool windowactivate --sync "$SETTINGS" key alt+F4 >/dev/null 2>&1 || true
  wait_until 10 test -z "$(settings_window)" || { echo "the settings window did not close" >&2; exit 1; }
  xdotool mousemove 960 700
  sleep 2
  measure "shortcut running, after 设置 › 指令 was shown and closed: "
else
  measure ""
fi
rss_kib="$(awk '/^VmRSS:/ {print $2}' "/proc/$APP_PID/status")"
echo "resident memory: $((rss_kib / 1024)) MiB (${rss_kib} KiB)"
