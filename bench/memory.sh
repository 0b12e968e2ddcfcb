#!/usr/bin/env bash
# What the running application keeps in memory as a user uses it: resident
# (RSS) and proportional (PSS) memory at start, after a fixed script and 30 s
# after the script's last close of the settings window, next to CopyQ's
# server holding the same clipboard records.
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
# The player lives outside the bus's processes: it goes with the rest.
stop_player() { [ -f "$WORK/player.pid" ] && kill "$(cat "$WORK/player.pid")" 2>/dev/null; bench_cleanup; }
trap stop_player EXIT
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

# 100 clipboard records: 80 texts and 20 pictures.
copy_records() {
  local i
  for i in $(seq 1 100); do
    if [ $((i % 5)) = 0 ]; then
      xclip -selection clipboard -t image/png -i "$WORK/pictures/picture-$((i / 5 - 1)).png" >/dev/null 2>&1
    else
      printf 'clipboard record %d: %s\n' "$i" "$(head -c 120 /dev/zero | tr '\0' 'x')" | xclip -selection clipboard -i >/dev/null 2>&1
    fi
    sleep 0.2
  done
}

# Stops with the application's log when it has ended.
alive() { kill -0 "$APP_PID" 2>/dev/null || { echo "the application ended:" >&2; tail -20 "$WORK/app.log" >&2; exit 1; }; }

# KiB of resident and proportional memory of APP_PID: "rss pss".
memory() { alive; awk '/^Rss:/ {r = $2} /^Pss:/ {p = $2} END {print r, p}' "/proc/$APP_PID/smaps_rollup"; }
mib() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }
shot() { [ -n "$SHOTS" ] && mkdir -p "$SHOTS" && import -window root "$SHOTS/$1.png" 2>/dev/null || true; }

# ---- Tarrowin -----------------------------------------------------------------
private_home app
export HOME="$WORK/app/home"
# The player changes tracks every 20 s once the session begins.
printf '#!/bin/sh\necho $$ >"%s"\nexec "%s" 20 "%s"\n' "$WORK/player.pid" "$PLAYER" "$WORK/session-started" >"$WORK/player.sh"
chmod +x "$WORK/player.sh"
launch_app "$BIN" "$WORK/player.sh"
BUS="$(tr '\0' '\n' <"/proc/$APP_PID/environ" | sed -n 's/^DBUS_SESSION_BUS_ADDRESS=//p')"

find_panel
CAPSULE_X=$((X + WIDTH / 2))
CAPSULE_Y=$((Y + 14))

sleep 5 # let start-up settle
read -r start_rss start_pss <<<"$(memory)"
copy_records
sleep 2

hover_open() { xdotool mousemove "$CAPSULE_X" "$CAPSULE_Y"; sleep 2.2; }
leave() { xdotool mousemove 960 700; sleep 2.0; }

for _ in $(seq 1 20); do hover_open; leave; done

# Every tab: the buttons of the expanded island's top bar, left of the
# screen's centre (applications, files, clipboard), then home again.
hover_open
shot expanded
for offset in 298 256 214 372; do
  xdotool mousemove "$((CAPSULE_X - offset))" 16 click 1
  sleep 2
  if [ "$offset" = 256 ]; then
    # A new user's first visit of the shelf: the default folder is
    # authorised, and the folder dialog that asks for it accepted.
    xdotool mousemove "$((CAPSULE_X - 115))" 274 click 1
    sleep 2.5
    xdotool key Return
    sleep 3
  fi
  shot "tab-$offset"
done
leave

# The settings window: launched again, the application brings it forward.
settings_window() {
  local w
  for w in $(xdotool search --onlyvisible --pid "$APP_PID" 2>/dev/null || true); do
    eval "$(xdotool getwindowgeometry --shell "$w")"
    if [ "$WIDTH" -ge 600 ] && [ "$Y" -gt 10 ]; then echo "$w"; return; fi
  done
}
# The sidebar's rows from the top of the window's content: home, to-dos,
# music, applications, clipboard, file manager menu, shortcuts,
# notifications, general, about.
PAGE_YS="125 160 195 231 288 322 358 393 450 485"
for round in $(seq 1 5); do
  alive
  DBUS_SESSION_BUS_ADDRESS="$BUS" QT_QPA_PLATFORM=xcb timeout 20 "$BIN" >/dev/null 2>&1 || true
  sleep 1.5
  win="$(settings_window)"
  [ -n "$win" ] || { echo "the settings window did not open" >&2; exit 1; }
  xdotool windowactivate --sync "$win" >/dev/null 2>&1 || true
  eval "$(xdotool getwindowgeometry --shell "$win")"
  for y in $PAGE_YS; do
    xdotool mousemove "$((X + 95))" "$((Y + y))" click 1
    sleep 0.8
    [ "$round" = 1 ] && shot "settings-$y"
  done
  xdotool key alt+F4
  sleep 1
done
after_script="$(memory)"
sleep 30
after_rest="$(memory)"
[ -n "${MEMORY_SMAPS:-}" ] && cp "/proc/$APP_PID/smaps" "$MEMORY_SMAPS"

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
      xclip -selection clipboard -t image/png -i "$WORK/pictures/picture-$((n % 25)).png" >/dev/null 2>&1
    else
      printf 'session copy %d at %s\n' "$n" "$(date +%s%N)" | xclip -selection clipboard -i >/dev/null 2>&1
    fi
    if [ $((n % 15)) = 0 ]; then hover_open; leave; else sleep 4; fi
  done
  sleep 30
  session_figures="$(memory)"
fi

kill "$RUNNER" "$APP_PID" "$(cat "$WORK/player.pid")" 2>/dev/null || true
wait "$RUNNER" 2>/dev/null || true
APP_PID="" RUNNER=""

# ---- CopyQ with the same records ------------------------------------------------
copyq_figures=""
if command -v copyq >/dev/null; then
  private_home copyq
  export HOME="$WORK/copyq/home"
  mkdir -p "$HOME"
  copyq >"$WORK/copyq.log" 2>&1 &
  APP_PID=$!
  sleep 5
  copyq_start="$(memory)"
  for i in $(seq 1 100); do
    if [ $((i % 5)) = 0 ]; then
      copyq write image/png - <"$WORK/pictures/picture-$((i / 5 - 1)).png" >/dev/null 2>&1
    else
      copyq add "$(printf 'clipboard record %d: %s' "$i" "$(head -c 120 /dev/zero | tr '\0' 'x')")" >/dev/null 2>&1
    fi
  done
  sleep 2
  copyq_script="$(memory)"
  sleep 30
  copyq_figures="$copyq_start $copyq_script $(memory)"
  kill "$APP_PID" 2>/dev/null || true
  APP_PID=""
fi

read -r script_rss script_pss <<<"$after_script"
read -r rest_rss rest_pss <<<"$after_rest"
echo "                                       RSS          PSS"
row() { printf '%-34s %7s MiB  %7s MiB\n' "$1" "$(mib "$2")" "$(mib "$3")"; }
row "Tarrowin at start" "$start_rss" "$start_pss"
row "Tarrowin after the script" "$script_rss" "$script_pss"
row "Tarrowin 30 s after the last close" "$rest_rss" "$rest_pss"
if [ -n "$session_figures" ]; then
  read -r session_rss session_pss <<<"$session_figures"
  row "Tarrowin after a ${SESSION_MINUTES}-minute session" "$session_rss" "$session_pss"
fi
if [ -n "$copyq_figures" ]; then
  read -r a b c d e f <<<"$copyq_figures"
  row "CopyQ at start" "$a" "$b"
  row "CopyQ with the records" "$c" "$d"
  row "CopyQ 30 s after" "$e" "$f"
else
  echo "CopyQ is not installed: no comparison"
fi
