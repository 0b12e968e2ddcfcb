#!/usr/bin/env bash
# Whether the running application's memory stays flat through a session of
# everyday use, side by side with CopyQ doing the same work in the same
# session: one Xvfb display with openbox, one private home, both programs
# running at once and seeing the same copies through the clipboard.
#
# The home holds a shelf of 200 files (one in five a picture, 40 one-page
# PDFs) and 50 to-dos,
# and a music player (memory_player) plays, changing tracks every 20 s.
# Both histories start empty (CopyQ is set to keep 50 items, as the
# application keeps 50 records): before the session the shelf's default
# folder is authorised as a new user does, and one round of the minute below
# runs unmeasured, without its copies. Then every minute, in five slots of
# 12 s, each beginning with a copy made with xclip (the fifth a picture),
# driven with xdotool: the histories fill in the first ten minutes, and from
# then on every copy pushes the oldest record out (with its picture and
# thumbnails, every fifth):
#   1. the island hovered open, every tab of its top bar clicked in turn
#      (applications, files, clipboard, home), the pointer leaves;
#   2. the island hovered open, three pointer passes to and fro over the
#      tab buttons, the pointer leaves;
#   3. the Super+V popup opened, the pointer passed over its cards, Escape;
#   4. the island hovered open and left to collapse;
#   5. the island hovered open, a PDF of the files tab selected and
#      previewed with Space (its page checked on the screen), Escape, the
#      pointer leaves.
# CopyQ's window is shown (copyq show), the pointer passed over its items
# and hidden again (copyq hide) after each of 1-4: as often as the island or
# the popup opens.
#
# Every MEMORY_INTERVAL seconds (10) both programs' anonymous memory is read:
# RssAnon (/proc/PID/status) and Pss_Anon (/proc/PID/smaps_rollup), each the
# sum over the program's lasting processes (the process and its descendants
# that have run 10 s, the player left out; CopyQ's server and its clipboard
# monitor, not the action it runs for a second per copy). The curve goes
# to a CSV file; the script prints it minute by minute and each program's
# growth from the end of the session's first minute to its end. Goal: at
# most 8 MiB of RssAnon.
#
# Usage: bench/memory.sh [path/to/tarrowin] [minutes]
#   The binary defaults to build/release/src/app/tarrowin, the session to 30
#   minutes, the player to memory_player beside the benchmarks of the same
#   build (MEMORY_PLAYER names another). MEMORY_CSV=file names the curve's
#   file (default memory-curve.csv beside the binary), MEMORY_SHOTS=folder
#   keeps screenshots of the unmeasured round, MEMORY_SMAPS=file the
#   application's memory map at the end. Exits 1 when a program ended or a
#   figure could not be read, when fewer than two samples follow the first
#   minute (a growth needs two: 2 minutes at least), or when what the
#   session does did not happen (a hover that left the island closed, a
#   Super+V that showed no popup, a Space that showed no PDF page), naming
#   it: the curves then measure a session that did not take place. A goal not met is only shown.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BIN="$(realpath "${1:-$ROOT/build/release/src/app/tarrowin}")"
MINUTES="${2:-30}"
INTERVAL="${MEMORY_INTERVAL:-10}"
PLAYER="${MEMORY_PLAYER:-$(dirname "$BIN")/../../bench/memory_player}"
CSV="$(realpath -m "${MEMORY_CSV:-$(dirname "$BIN")/memory-curve.csv}")"
SHOTS="${MEMORY_SHOTS:-}"
GOAL_KIB=$((8 * 1024))
[ -x "$BIN" ] || { echo "no executable at $BIN (build it first)" >&2; exit 1; }
[ -x "$PLAYER" ] || { echo "no player at $PLAYER (build memory_player)" >&2; exit 1; }
[[ "$MINUTES" =~ ^[1-9][0-9]*$ ]] || { echo "minutes: a whole number above 0, not $MINUTES" >&2; exit 2; }
[ "$MINUTES" -ge 2 ] || { echo "memory: a session of $MINUTES minute leaves one sample after its first minute; a growth needs two (2 minutes at least)" >&2; exit 2; }
for tool in xdotool xclip copyq python3; do
  command -v "$tool" >/dev/null || { echo "$tool is needed (scripts/packages.txt)" >&2; exit 1; }
done

source "$ROOT/bench/session.sh"
start_virtual_display
xdotool mousemove 960 700

# ---- the user's files ---------------------------------------------------------
private_home app
export HOME="$WORK/app/home"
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
        if ext != "pdf": # written below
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
# The files tab lists the newest first: document-198.pdf, a day newer
# than the rest, is the first file, after the send cell.
SHELF="$WORK/app/home/Documents/Tarrowin/FileData"
pdfs=()
for i in $(seq 2 4 198); do [ $((i % 5)) = 0 ] || pdfs+=("$SHELF/$(printf 'document-%03d.pdf' "$i")" "$i"); done
write_pdf "${pdfs[@]}"
touch -d '1 day ago' "$SHELF"/*
touch "$SHELF/document-198.pdf"

# copy N: the Nth copy, every fifth a picture. xclip serves it until the
# next copy takes the clipboard (it then ends).
copy() {
  if [ $(($1 % 5)) = 0 ]; then
    copy_file image/png "$WORK/pictures/picture-$((($1 / 5) % 25)).png"
  else
    copy_text "$(printf 'copy %d at %s: %s' "$1" "$(date +%T.%N)" "$(head -c 80 /dev/zero | tr '\0' 'x')")"
  fi
}

# tree ROOT [SKIP]: ROOT and all its descendants, one a line, leaving out
# SKIP and what it started.
tree() {
  ps -e -o pid=,ppid= | awk -v root="$1" -v skip="${2:-none}" '
    { parent[$1] = $2 }
    END {
      for (p in parent) {
        q = p
        while (q != root && q != skip && q in parent && q != 1) q = parent[q]
        if (q == root) print p
      }
    }'
}
# anon ROOT [SKIP]: "RssAnon Pss_Anon processes" in KiB, summed over the
# tree's lasting processes (ROOT, and those that have run 10 s: CopyQ runs
# its clipboard actions in a process of their own for a second or so per
# copy, which a sample would catch or miss by chance); nothing when ROOT has
# ended or a figure could not be read.
uptime_ticks() { awk -v hz="$HZ" '{ printf "%d", $1 * hz }' /proc/uptime; }
anon() {
  local pid rss pss total_rss=0 total_pss=0 count=0 now started
  kill -0 "$1" 2>/dev/null || return 0
  now="$(uptime_ticks)"
  for pid in $(tree "$@"); do
    if [ "$pid" != "$1" ]; then
      started="$(sed 's/^.*) //' "/proc/$pid/stat" 2>/dev/null | awk '{print $20}')" || true
      if [ -z "$started" ] || [ $((now - started)) -lt $((10 * HZ)) ]; then continue; fi
    fi
    rss="$(awk '/^RssAnon:/ {print $2}' "/proc/$pid/status" 2>/dev/null)" || true
    pss="$(awk '/^Pss_Anon:/ {print $2}' "/proc/$pid/smaps_rollup" 2>/dev/null)" || true
    # A process that ended between the listing and the reading counts for nothing.
    if [ -z "$rss" ] || [ -z "$pss" ]; then
      kill -0 "$pid" 2>/dev/null && return 0
      continue
    fi
    total_rss=$((total_rss + rss)) total_pss=$((total_pss + pss)) count=$((count + 1))
  done
  echo "$total_rss $total_pss $count"
}

# Stops with the program's log when one has ended.
alive() {
  kill -0 "$APP_PID" 2>/dev/null || { echo "Tarrowin ended:" >&2; tail -20 "$WORK/app.log" >&2; exit 1; }
  kill -0 "$COPYQ_PID" 2>/dev/null || { echo "CopyQ ended:" >&2; tail -20 "$WORK/copyq.log" >&2; exit 1; }
}
shot() { [ -z "$SHOTS" ] || { mkdir -p "$SHOTS" && import -window root "$SHOTS/$1.png" 2>/dev/null; } || true; }

# ---- both programs ------------------------------------------------------------
# The player changes tracks every 20 s once the session file exists.
printf '#!/bin/sh\necho $$ >"%s"\nexec "%s" 20 "%s"\n' "$WORK/player.pid" "$PLAYER" "$WORK/session-started" >"$WORK/player.sh"
chmod +x "$WORK/player.sh"
launch_app "$BIN" "$WORK/player.sh"
# The player lives outside the bus's processes: it is stopped on the way out.
wait_until 30 test -s "$WORK/player.pid" || { echo "the player did not start" >&2; exit 1; }
PLAYER_PID="$(cat "$WORK/player.pid")"
helper "$PLAYER_PID"
find_panel
CAPSULE_X=$((X + WIDTH / 2))

# CopyQ on a bus of its own (scripts/private-bus), in the same home.
QT_QPA_PLATFORM=xcb bash "$ROOT/scripts/private-bus" -- copyq >"$WORK/copyq.log" 2>&1 &
COPYQ_RUNNER=$!
helper "$COPYQ_RUNNER"
COPYQ_PID=""
wait_until 30 bash -c "pgrep -P $COPYQ_RUNNER -x copyq >/dev/null" && COPYQ_PID="$(pgrep -P "$COPYQ_RUNNER" -x copyq)"
[ -n "$COPYQ_PID" ] || { echo "CopyQ did not start:" >&2; cat "$WORK/copyq.log" >&2; exit 1; }
# Its client commands, answered by the server, bounded in time.
cq() { timeout 20 copyq "$@" 2>>"$WORK/copyq.log"; }
wait_until 30 cq count >/dev/null || { echo "CopyQ does not answer:" >&2; cat "$WORK/copyq.log" >&2; exit 1; }
cq config maxitems 50 >/dev/null

settle 60

# ---- what the user does -------------------------------------------------------
# A pointer pass: one xdotool run moving through the points in 8-pixel
# steps, 10 ms apart.
pass() {
  local y="$1" args=() x
  shift
  while [ $# -ge 2 ]; do
    if [ "$1" -le "$2" ]; then
      for ((x = $1; x <= $2; x += 8)); do args+=(mousemove "$x" "$y" sleep 0.01); done
    else
      for ((x = $1; x >= $2; x -= 8)); do args+=(mousemove "$x" "$y" sleep 0.01); done
    fi
    shift
  done
  xdotool "${args[@]}"
}
TABS_FROM=$(($(tab_x home) - 30)) TABS_TO=$(($(tab_x clipboard) + 20))

# What the session did not do, one entry per miss ("the Super+V popup|minute 3");
# none may be missing from the unmeasured round. MINUTE names the minute.
MISSED=() MINUTE="the unmeasured round"
happened() {
  local what="$1"
  shift
  wait_until 10 "$@" && return 0
  MISSED+=("$what|$MINUTE")
  echo "memory: $what did not happen in $MINUTE" >&2
}
opened() { happened "the island's hover opening" island_open; }

island_tabs() {
  hover_open
  opened
  local tab
  for tab in applications files clipboard home; do
    xdotool mousemove "$(tab_x "$tab")" 16 click 1
    sleep 1.2
    [ "${1:-}" != shots ] || shot "tab-$tab"
  done
  leave_island
}
island_passes() {
  hover_open
  opened
  pass 16 "$TABS_FROM" "$TABS_TO" "$TABS_FROM" "$TABS_TO" "$TABS_FROM" "$TABS_TO" "$TABS_FROM"
  leave_island
}
popup() {
  xdotool key super+v
  sleep 1.2
  happened "the Super+V popup" popup_shown
  [ "${1:-}" != shots ] || shot popup
  pass 420 860 1060 860
  xdotool key Escape
  sleep 0.8
}
island_hover() { hover_open; opened; leave_island; }
# A PDF previewed: the files tab, document-198.pdf (the first file)
# selected with a click, Space, its page on the screen, Escape.
pdf_preview() {
  hover_open
  opened
  xdotool mousemove "$(tab_x files)" 16 click 1
  sleep 1.2
  xdotool mousemove "$((CAPSULE_X - 244))" "$((Y + 140))" click 1
  sleep 0.6
  xdotool key space
  happened "the PDF's preview" pdf_page_shown
  [ "${1:-}" != shots ] || shot pdf
  sleep 1
  xdotool key Escape
  sleep 0.6
  leave_island
}
# CopyQ's window shown, the pointer passed over its items, hidden.
copyq_window() {
  cq show >/dev/null
  local w=""
  for _ in $(seq 1 30); do
    w="$(xdotool search --onlyvisible --pid "$COPYQ_PID" 2>/dev/null | tail -1)" || true
    [ -n "$w" ] && break
    sleep 0.1
  done
  sleep 0.3
  if [ -n "$w" ]; then
    eval "$(xdotool getwindowgeometry --shell "$w" | sed 's/^/CQ_/')"
    [ "${1:-}" != shots ] || shot copyq
    pass "$((CQ_Y + 60))" "$((CQ_X + 20))" "$((CQ_X + CQ_WIDTH - 80))" "$((CQ_X + 20))"
  else
    echo "CopyQ's window did not show" >&2
  fi
  cq hide >/dev/null
  xdotool mousemove 960 700
  sleep 0.4
}

# slot N: the Nth slot of a minute (0-4); the first copy of the slot is made
# by the caller.
slot() {
  case "$1" in
    0) island_tabs "${2:-}"; copyq_window "${2:-}" ;;
    1) island_passes; copyq_window ;;
    2) popup "${2:-}"; copyq_window ;;
    3) island_hover; copyq_window ;;
    4) pdf_preview "${2:-}" ;;
  esac
}

# A new user's first visit of the shelf: the default folder is authorised,
# and the folder dialog that asks for it accepted.
hover_open
opened
shot expanded
xdotool mousemove "$(tab_x files)" 16 click 1
sleep 2
xdotool mousemove "$((CAPSULE_X - 115))" 274 click 1
sleep 2.5
xdotool key Return
sleep 3
shot shelf
leave_island

# One round unmeasured: what every first time loads, the histories left
# empty.
for s in 0 1 2 3 4; do
  slot "$s" shots
done
COPIES=0
alive
[ ${#MISSED[@]} = 0 ] || { echo "memory: the session would measure what did not happen (above); no figure" >&2; exit 1; }
settle 30

# ---- the session, sampled ---------------------------------------------------------
echo "seconds,tarrowin_rss_anon_kib,tarrowin_pss_anon_kib,copyq_rss_anon_kib,copyq_pss_anon_kib,copyq_processes" >"$CSV"
touch "$WORK/session-started"
START="$(date +%s.%N)"
sample() {
  local t a_rss a_pss c_rss c_pss c_count
  t="$(awk -v s="$START" -v n="$(date +%s.%N)" 'BEGIN { printf "%.0f", n - s }')"
  read -r a_rss a_pss _ <<<"$(anon "$APP_PID" "$PLAYER_PID")"
  read -r c_rss c_pss c_count <<<"$(anon "$COPYQ_PID")"
  echo "$t,${a_rss:-},${a_pss:-},${c_rss:-},${c_pss:-},${c_count:-}" >>"$CSV"
}
(
  trap 'exit 0' TERM
  next=0
  while :; do
    sample
    next=$((next + INTERVAL))
    now_s="$(awk -v s="$START" -v n="$(date +%s.%N)" 'BEGIN { printf "%.3f", n - s }')"
    delay="$(awk -v a="$next" -v b="$now_s" 'BEGIN { d = a - b; printf "%.3f", (d > 0 ? d : 0) }')"
    sleep "$delay"
  done
) &
SAMPLER=$!
helper "$SAMPLER"

# at SECONDS: waits until that many seconds into the session.
at() {
  local d
  d="$(awk -v s="$START" -v n="$(date +%s.%N)" -v a="$1" 'BEGIN { d = s + a - n; printf "%.3f", (d > 0 ? d : 0) }')"
  sleep "$d"
}
late=0
for minute in $(seq 0 $((MINUTES - 1))); do
  MINUTE="minute $((minute + 1))"
  for s in 0 1 2 3 4; do
    due=$((minute * 60 + s * 12))
    at "$due"
    awk -v s="$START" -v n="$(date +%s.%N)" -v d="$due" 'BEGIN { exit !(n - s > d + 2) }' && late=$((late + 1))
    alive
    COPIES=$((COPIES + 1))
    copy "$COPIES"
    slot "$s"
  done
done
at "$((MINUTES * 60))"
stop_pid "$SAMPLER"
sample
alive
[ -z "${MEMORY_SMAPS:-}" ] || cp "/proc/$APP_PID/smaps" "$MEMORY_SMAPS"

# What each history holds at the end: both saw the copies.
kept="$(python3 - "$XDG_DATA_HOME/com.personal.Tarrowin/ClipboardHistory/history.json" <<'PY' 2>/dev/null || echo "?"
import json, sys
print(len(json.load(open(sys.argv[1], encoding="utf-8"))))
PY
)"
copyq_kept="$(cq count 2>/dev/null || echo "?")"
copyq_last="$(cq read 0 2>/dev/null | head -c 40 || true)"

# ---- the figures ------------------------------------------------------------------
echo "anonymous memory, MiB (RssAnon; Pss_Anon in brackets), sampled every $INTERVAL s; the curve: $CSV"
awk -F, 'NR > 1 {
    m = int($1 / 60 + 0.5)
    if (!(m in row) || ($1 - m * 60) ^ 2 < best[m]) { row[m] = $0; best[m] = ($1 - m * 60) ^ 2 }
    if (m > last) last = m
  }
  END {
    printf "%7s  %-18s  %-18s\n", "minute", "Tarrowin", "CopyQ"
    for (m = 0; m <= last; ++m) {
      if (!(m in row)) continue
      split(row[m], f, ",")
      printf "%7d  %7.1f (%7.1f)   %7.1f (%7.1f)\n", m, f[2] / 1024, f[3] / 1024, f[4] / 1024, f[5] / 1024
    }
  }' "$CSV"

# The growth from the first sample at or after one minute to the last
# sample; the highest sample after the first minute beside it. Fewer than
# two samples from one minute on give no growth.
verdict=0
growth() {
  local name="$1" rss_col="$2" pss_col="$3"
  awk -F, -v name="$name" -v r="$rss_col" -v p="$pss_col" -v goal="$GOAL_KIB" '
    NR > 1 {
      if ($r == "" || $p == "") { missing = 1; next }
      if (!started && $1 >= 60) { started = 1; r0 = $r; p0 = $p; t0 = $1 }
      if (started) { if ($r > peak) peak = $r; r1 = $r; p1 = $p; t1 = $1; ++samples }
    }
    END {
      if (missing || !started) { printf "%s: no figure after the first minute\n", name; exit 2 }
      if (samples < 2) { printf "%s: %d sample after the first minute, too few for a growth\n", name, samples; exit 2 }
      printf "%-8s RssAnon %+.1f MiB (%.1f -> %.1f, highest %.1f; %+.2f MiB a minute), Pss_Anon %+.1f MiB, from %d s to %d s: %s\n",
        name, (r1 - r0) / 1024, r0 / 1024, r1 / 1024, peak / 1024, (t1 > t0 ? (r1 - r0) / 1024 / (t1 - t0) * 60 : 0),
        (p1 - p0) / 1024, t0, t1, (r1 - r0 <= goal ? "within" : "over") " the goal of +8 MiB"
      exit (r1 - r0 <= goal ? 0 : 1)
    }' "$CSV"
}
for program in "Tarrowin 2 3" "CopyQ 4 5"; do
  status=0
  # shellcheck disable=SC2086
  growth $program || status=$?
  [ "$status" != 2 ] || verdict=1
done
echo "copies made: $COPIES, all in the session ($late slot(s) begun over 2 s late);" \
  "Tarrowin's history holds $kept, CopyQ's $copyq_kept (its latest: ${copyq_last:-?})"
status=0
[ "$verdict" = 0 ] || { echo "memory: a program's figures are missing (above)" >&2; status=1; }
if [ ${#MISSED[@]} -gt 0 ]; then
  echo "memory: did not happen: $(printf '%s\n' "${MISSED[@]}" | awk -F'|' '
    !($1 in n) { order[++kinds] = $1; first[$1] = $2 }
    { ++n[$1] }
    END { for (k = 1; k <= kinds; ++k) printf "%s%s, %d time%s (first in %s)", (k > 1 ? "; " : ""), order[k], n[order[k]], (n[order[k]] > 1 ? "s" : ""), first[order[k]] }');" \
    "the curves measure a session that did not take place" >&2
  status=1
fi
exit "$status"
