#!/usr/bin/env bash
# What the clipboard history costs while the user copies, next to CopyQ's
# server on the same copies: CPU time per capture, resident memory after
# 200 texts and 20 images, and CPU time while idle. Each runs alone under
# Xvfb with openbox; copies come from xclip, 0.25 s apart.
#
# Usage: bench/clipboard_capture.sh [path/to/tarrowin] [idle seconds]
#   The binary defaults to build/release/src/app/tarrowin; CopyQ is skipped
#   when not installed (Debian package copyq).
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BIN="${1:-$ROOT/build/release/src/app/tarrowin}"
IDLE="${2:-30}"
[ -x "$BIN" ] || { echo "no executable at $BIN (build it first)" >&2; exit 1; }
command -v xclip >/dev/null || { echo "xclip is needed" >&2; exit 1; }

source "$ROOT/bench/session.sh"
start_virtual_display

# 20 different 800 × 600 pictures.
python3 - "$WORK" <<'PY'
import struct, sys, zlib
def png(w, h, seed):
    rows = []
    for y in range(h):
        row = bytearray([0])
        for x in range(w):
            row += bytes(((x * 7 + seed * 11) % 256, (y * 3 + seed) % 256, ((x ^ y) + seed) % 256))
        rows.append(bytes(row))
    def chunk(t, d):
        return struct.pack(">I", len(d)) + t + d + struct.pack(">I", zlib.crc32(t + d) & 0xffffffff)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(b"".join(rows), 6)) + chunk(b"IEND", b""))
for i in range(20):
    open(f"{sys.argv[1]}/image-{i}.png", "wb").write(png(800, 600, i))
PY

copy_all() {
  for i in $(seq 1 200); do
    printf 'copied text number %d, %s\n' "$i" "$(date +%s%N)" | xclip -selection clipboard -i >/dev/null 2>&1
    sleep 0.25
  done
  for i in $(seq 0 19); do
    xclip -selection clipboard -t image/png -i "$WORK/image-$i.png" >/dev/null 2>&1
    sleep 0.25
  done
}

# measure NAME: APP_PID is running; prints "NAME cpu_per_capture_ms rss_mib idle_cpu_s_per_min".
measure() {
  sleep 3
  local before after rss idle_before idle_after
  before="$(ticks)"
  copy_all
  sleep 2
  after="$(ticks)"
  rss="$(awk '/^VmRSS:/ {print $2}' "/proc/$APP_PID/status")"
  idle_before="$(ticks)"
  sleep "$IDLE"
  idle_after="$(ticks)"
  awk -v n="$1" -v a="$after" -v b="$before" -v hz="$HZ" -v r="$rss" -v ia="$idle_after" -v ib="$idle_before" \
    -v w="$IDLE" 'BEGIN { printf "%s %.3f %.1f %.3f\n", n, (a - b) / hz * 1000 / 220, r / 1024, (ia - ib) / hz * 60 / w }'
}

private_home tarrowin
launch_app "$BIN"
ours="$(measure tarrowin)"
records="$(python3 -c 'import json,sys; print(len(json.load(open(sys.argv[1]))))' \
  "$XDG_DATA_HOME/com.personal.Tarrowin/ClipboardHistory/history.json" 2>/dev/null || echo 0)"
kill "$RUNNER" "$APP_PID" 2>/dev/null || true
wait "$RUNNER" 2>/dev/null || true
APP_PID="" RUNNER=""

echo "                 CPU per capture   memory after   idle CPU"
read -r _ c m i <<<"$ours"
printf 'Tarrowin         %8.3f ms        %7.1f MiB    %.3f s/min   (%s records kept)\n' "$c" "$m" "$i" "$records"

if command -v copyq >/dev/null; then
  private_home copyq
  copyq >"$WORK/copyq.log" 2>&1 &
  APP_PID=$!
  theirs="$(measure copyq)"
  kill "$APP_PID" 2>/dev/null || true
  APP_PID=""
  read -r _ c2 m2 i2 <<<"$theirs"
  printf 'CopyQ server     %8.3f ms        %7.1f MiB    %.3f s/min\n' "$c2" "$m2" "$i2"
  awk -v c="$c" -v c2="$c2" -v m="$m" -v m2="$m2" -v i="$i" -v i2="$i2" 'BEGIN {
    printf "ratio (Tarrowin / CopyQ): CPU per capture %.2f, memory %.2f, idle CPU %s\n",
      (c2 > 0 ? c / c2 : 0), (m2 > 0 ? m / m2 : 0), (i2 > 0 ? sprintf("%.2f", i / i2) : "n/a (CopyQ idle 0)") }'
else
  echo "CopyQ is not installed: no ratios"
fi
