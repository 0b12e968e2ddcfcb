# Shared by scripts/run and scripts/test. Sourced, not run.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
JOBS="${TARROWIN_JOBS:-$(nproc 2>/dev/null || echo 2)}"

# Installs the Debian packages of scripts/packages.txt that are missing.
# Quiet when nothing is missing.
ensure_packages() {
  local wanted missing=()
  wanted=$(grep -v -E '^\s*(#|$)' "$ROOT/scripts/packages.txt")
  for p in $wanted; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$p")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing missing packages: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# configure_and_build BUILD_DIR BUILD_TYPE [extra cmake args...]
configure_and_build() {
  local dir="$1" type="$2"
  shift 2
  if [ ! -f "$dir/build.ninja" ]; then
    # TARROWIN_PCH=0 turns precompiled headers off: slower from scratch, but
    # then checkouts in other folders share every unchanged object through
    # the compiler cache.
    local pch=()
    [ "${TARROWIN_PCH:-1}" = 0 ] && pch=(-DCMAKE_DISABLE_PRECOMPILE_HEADERS=ON)
    cmake -S "$ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" "${pch[@]}" "$@" >/dev/null
  fi
  export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
  # Precompiled headers are cacheable only with these; the base folder lets
  # checkouts in sibling folders share one cache.
  export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}"
  export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$(dirname "$ROOT")}"
  export CCACHE_NOHASHDIR=1
  cmake --build "$dir" -j "$JOBS"
}

# Starts Xvfb on a display it picks itself (so parallel runs never share
# one) with openbox; sets DISPLAY, XVFB_PID and WM_PID. Both run in a session
# of their own, so Ctrl-C in the terminal reaches only the application; the
# caller stops them with stop_virtual_display.
# start_virtual_display [WIDTHxHEIGHT]: the screen defaults to 1920x1080.
start_virtual_display() {
  local f n="" size="${1:-1920x1080}"
  f=$(mktemp)
  setsid Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp +extension XInputExtension \
    3>"$f" >/dev/null 2>&1 </dev/null &
  XVFB_PID=$!
  # Xvfb writes its display number once it accepts connections.
  for _ in $(seq 1 200); do
    n=$(tr -d '[:space:]' <"$f")
    [ -n "$n" ] && break
    sleep 0.05
  done
  rm -f "$f"
  [ -n "$n" ] || { echo "Xvfb did not start" >&2; return 1; }
  export DISPLAY=":$n"
  setsid openbox >/dev/null 2>&1 </dev/null &
  WM_PID=$!
  # The window manager is up once it announces itself on the root window.
  for _ in $(seq 1 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.05
  done
}

stop_virtual_display() {
  local pid
  for pid in "${WM_PID:-}" "${XVFB_PID:-}"; do
    [ -n "$pid" ] || continue
    kill "$pid" 2>/dev/null || true
    # Bounded wait: a process that ignores the request is killed.
    for _ in $(seq 1 40); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
    if kill -0 "$pid" 2>/dev/null; then kill -9 "$pid" 2>/dev/null || true; fi
  done
  WM_PID="" XVFB_PID=""
}
