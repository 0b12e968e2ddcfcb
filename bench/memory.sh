#!/usr/bin/env bash
# What the running application keeps in memory as a user uses it: resident
# (RSS) and proportional (PSS) memory at start, after a fixed script and 30 s
# after the script's last close of the settings window, next to CopyQ given
# the same clipboard copies the same way. Each figure counts every process
# of the program (the process and all its descendants: CopyQ's server and
# its clipboard monitor).
#
# The application runs under Xvfb with openbox in a private home with a
# shelf of 200 files, 100 clipboard copies (texts and pictures, copied with
# xclip once it runs), 50 to-dos and a playing MPRIS player. The script,
# driven with xdotool: 20 hover cycles, every tab visited, the settings
# window opened (by launching the application again, as from the desktop's
# menu), shown on every page and closed, five times.
#
# Usage: bench/memory.sh [path/to/tarrowin] [session minutes]
#   The binary defaults to build/release/src/app/tarrowin, the player to
#   memory_player beside the benchmarks of the same build (MEMORY_PLAYER
#   names another). With session minutes, a session follows the script:
#   the player changes tracks every 20 s and something is copied every 4 s
#   (a picture every fourth time), with a hover cycle every minute; its
#   figures are printed at the end. MEMORY_SHOTS=folder keeps screenshots,
#   MEMORY_SMAPS=file the application's memory map 30 s after the script.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BIN="$(realpath "${1:-$ROOT/build/release/src/app/tarrowin}")"
SESSION_MINUTES="${2:-0}"
PLAYER="${MEMORY_PLAYER:-$(dirname "$BIN")/../../bench/memory_player}"
SHOTS="${MEMORY_SHOTS:-}"
[ -x "$BIN" ] || { echo "no executable at $BIN (build it first)" >&2; exit 1; }
[ -x "$PLAYER" ] || { echo "no player at $PLAYER (build memory_player)" >&2; exit 1; }
for tool in xdotool xclip; do
  command -v "$tool" >/dev/null || { echo "$tool is needed" >&2; exit 1; }
done

source "$ROOT/bench/session.sh"
start_virtual_display
xdotool mousemove 960 700

# ---- the user's files ---------------------------------------------------------
python3 - "$WORK" <<'PY'
import os, struct, sys, zlib
work = sys.argv[1]
def png(w, h, seed):
    # A different pattern per seed, built row by row from slices (fast).
    period = bytes(range(256)) * (w // 256 + 3)
    red = bytes((x * 7 + seed * 11) % 256 for x in range(w))
    rows = []
    for y in range(h):
        row = bytearray(3 * w + 1)
        row[1::3] = red
        row[2::3] = bytes([(y * 3 + seed) % 256]) * w
        c = (y * 5 + seed) % 256
        row[3::3] = period[c:c + w]
        rows.append(bytes(row))
    def chunk(t, d):
        return struct.pack(">I", len(d)) + t + d + struct.pack(">I", zlib.crc32(t + d) & 0xffffffff)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(b"".join(rows), 6)) + chunk(b"IEND", b""))
os.makedirs(f"{work}/pictures", exist_ok=True)
for i in range(25):
    open(f"{work}/pictures/picture-{i}.png", "wb").write(png(640 + i * 8, 480, i))
# The shelf: 200 files, one in five a picture.
shelf = f"{work}/app/home/Documents/Tarrowin/FileData"
os.makedirs(shelf, exist_ok=True)
for i in range(200):
    if i % 5 == 0:
        open(f"{shelf}/photo-{i:03}.png", "wb").write(png(320, 240, i))
    else:
        ext = ("txt", "md", "pdf", "zip")[i % 4]
        open(f"{shelf}/document-{i:03}.{ext}", "w").write(f"file {i}\n" * (i + 1))
# 50 to-dos in one list.
reminders = f"{work}/app/data/com.personal.Tarrowin/reminders/bench"
os.makedirs(reminders, exist_ok=True)
open(f"{reminders}/displayname", "w").write("Bench")
for i in range(50):
    open(f"{reminders}/todo-{i:02}.ics", "w").write(
        "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//bench//memory//EN\r\nBEGIN:VTODO\r\n"
        f"UID:memory-bench-{i}\r\nDTSTAMP:20260101T090000Z\r\nSUMMARY:To-do number {i + 1}\r\n"
        f"DUE:2026121{i % 10}T090000Z\r\nSTATUS:NEEDS-ACTION\r\nEND:VTODO\r\nEND:VCALENDAR\r\n")
PY

# 100 clipboard records: 80 texts and 20 pictures, copied with xclip.
copy_records() {
  local i
  for i in $(seq 1 100); do
    if [ $((i % 5)) = 0 ]; then
      copy_file image/png "$WORK/pictures/picture-$((i / 5 - 1)).png"
    else
      copy_text "$(printf 'clipboard record %d: %s\n' "$i" "$(head -c 120 /dev/zero | tr '\0' 'x')")"
    fi
    sleep 0.2
  done
}

# Stops with the application's log when it has ended.
alive() { kill -0 "$APP_PID" 2>/dev/null || { echo "the application ended:" >&2; tail -20 "$WORK/app.log" >&2; exit 1; }; }

# APP_PID and all its descendants, one a line; not the player (started
# before the application in the same shell, it can be the application's
# child) nor what it started.
PLAYER_PID=""
process_tree() {
  ps -e -o pid=,ppid= | awk -v root="$APP_PID" -v skip="${PLAYER_PID:-none}" '
    { parent[$1] = $2 }
    END {
      for (p in parent) {
        q = p
        while (q != root && q != skip && q in parent && q != 1) q = parent[q]
        if (q == root) print p
      }
    }'
}
# KiB of resident and proportional memory of every process of APP_PID's
# tree, and how many there are: "rss pss processes".
memory() {
  alive
  local pid total_rss=0 total_pss=0 count=0 rss pss
  for pid in $(process_tree); do
    read -r rss pss < <(awk '/^Rss:/ {r = $2} /^Pss:/ {p = $2} END {print r + 0, p + 0}' "/proc/$pid/smaps_rollup" 2>/dev/null || echo "0 0")
    total_rss=$((total_rss + rss)) total_pss=$((total_pss + pss)) count=$((count + 1))
  done
  echo "$total_rss $total_pss $count"
}
# Stops APP_PID's whole tree, then the application and its bus.
stop_tree() {
  # shellcheck disable=SC2046
  stop_pid $(process_tree)
  stop_app
}
mib() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }
shot() { [ -n "$SHOTS" ] && mkdir -p "$SHOTS" && import -window root "$SHOTS/$1.png" 2>/dev/null || true; }

# ---- Tarrowin -----------------------------------------------------------------
private_home app
export HOME="$WORK/app/home"
# The player changes tracks every 20 s once the session begins.
printf '#!/bin/sh\necho $$ >"%s"\nexec "%s" 20 "%s"\n' "$WORK/player.pid" "$PLAYER" "$WORK/session-started" >"$WORK/player.sh"
chmod +x "$WORK/player.sh"
launch_app "$BIN" "$WORK/player.sh"
# The player lives outside the bus's processes: it is stopped on the way out.
wait_until 30 test -s "$WORK/player.pid" || { echo "the player did not start" >&2; exit 1; }
PLAYER_PID="$(cat "$WORK/player.pid")"
helper "$PLAYER_PID"

find_panel
CAPSULE_X=$((X + WIDTH / 2))

sleep 5 # let start-up settle
read -r start_rss start_pss start_count <<<"$(memory)"
copy_records
sleep 2

for _ in $(seq 1 20); do hover_open; leave_island; done

# Every tab of the expanded island's top bar, then home again.
hover_open
shot expanded
for tab in applications files clipboard home; do
  xdotool mousemove "$(tab_x "$tab")" 16 click 1
  sleep 2
  if [ "$tab" = files ]; then
    # A new user's first visit of the shelf: the default folder is
    # authorised, and the folder dialog that asks for it accepted.
    xdotool mousemove "$((CAPSULE_X - 115))" 274 click 1
    sleep 2.5
    xdotool key Return
    sleep 3
  fi
  shot "tab-$tab"
done
leave_island

# The settings window, shown on every page and closed, five times.
for round in $(seq 1 5); do
  alive
  open_settings
  for y in $SETTINGS_PAGE_YS; do
    xdotool mousemove "$((SW_X + 95))" "$((SW_Y + y))" click 1
    sleep 0.8
    if [ "$round" = 1 ]; then shot "settings-$y"; fi
  done
  xdotool key alt+F4
  sleep 1
done
after_script="$(memory)"
sleep 30
after_rest="$(memory)"
[ -z "${MEMORY_SMAPS:-}" ] || cp "/proc/$APP_PID/smaps" "$MEMORY_SMAPS"

# The session: tracks change, something is copied every 4 s, the island is
# hovered open once a minute.
session_figures=""
if [ "$SESSION_MINUTES" -gt 0 ]; then
  touch "$WORK/session-started"
  end=$(($(date +%s) + SESSION_MINUTES * 60))
  n=0
  while [ "$(date +%s)" -lt "$end" ]; do
    n=$((n + 1))
    if [ $((n % 4)) = 0 ]; then
      copy_file image/png "$WORK/pictures/picture-$((n % 25)).png"
    else
      copy_text "$(printf 'session copy %d at %s\n' "$n" "$(date +%s%N)")"
    fi
    if [ $((n % 15)) = 0 ]; then hover_open; leave_island; else sleep 4; fi
  done
  sleep 30
  session_figures="$(memory)"
fi

stop_tree
stop_pid "$PLAYER_PID"

# ---- CopyQ with the same copies ---------------------------------------------------
# Started the same way (its own bus, a private home), given the same 100
# copies through the clipboard, measured over all its processes.
copyq_figures=""
if command -v copyq >/dev/null; then
  private_home copyq
  export HOME="$WORK/copyq/home"
  mkdir -p "$HOME"
  launch_app "$(command -v copyq)"
  sleep 5
  copyq_start="$(memory)"
  copy_records
  sleep 2
  copyq_script="$(memory)"
  sleep 30
  copyq_rest="$(memory)"
  copyq_figures="$copyq_start|$copyq_script|$copyq_rest"
  stop_tree
fi

echo "                                       RSS          PSS   processes"
row() {
  local rss pss count
  read -r rss pss count <<<"$2"
  printf '%-34s %7s MiB  %7s MiB  %3s\n' "$1" "$(mib "$rss")" "$(mib "$pss")" "$count"
}
row "Tarrowin at start" "$start_rss $start_pss $start_count"
row "Tarrowin after the script" "$after_script"
row "Tarrowin 30 s after the last close" "$after_rest"
[ -z "$session_figures" ] || row "Tarrowin after a ${SESSION_MINUTES}-minute session" "$session_figures"
if [ -n "$copyq_figures" ]; then
  IFS='|' read -r a b c <<<"$copyq_figures"
  row "CopyQ at start" "$a"
  row "CopyQ with the records" "$b"
  row "CopyQ 30 s after" "$c"
else
  echo "CopyQ is not installed: no comparison"
fi
