# Shared by scripts/bench, scripts/soak and scripts/demo (sourced, never run): building the
# programs they measure, and a throwaway virtual desktop for them.
#
# The desktop is the one the end-to-end tests and scripts/run use: Xvfb with a 32-bit prefix
# that runs in a Wine virtual desktop of 1024x768 (window states then live on the Windows side
# only), a persistent wineserver, and the window fixture of tests/wine. Each script has its own
# state folder, display and prefix (a fresh copy of a cached one), so they can run beside the
# tests and beside each other, and desktop_stop takes down exactly what desktop_start started.
#
# Callers set `root` (the source folder) and have `set -euo pipefail` on.

tools_host=${TOLVANE_TOOLS_HOST:-$root/build/tools-host}
tools_win32=${TOLVANE_TOOLS_WIN32:-$root/build/tools-win32}
tolvane_exe=$tools_win32/Tolvane.exe
timed=$tools_host/bench/timed

# Tolvane.exe and the fixtures alone, as shipped (scripts/soak needs no host helper). Where
# TOLVANE_TOOLS_WIN32 names the win32 preset's folder, that build is reused as it is.
tools_build_win32() {
  bash "$root/scripts/bootstrap"
  local jobs
  jobs=$(nproc)
  [ "$jobs" -gt 2 ] && jobs=2
  if [ ! -f "$tools_win32/CMakeCache.txt" ]; then
    cmake -S "$root" -B "$tools_win32" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" \
      -DCMAKE_BUILD_TYPE=MinSizeRel >/dev/null
  fi
  cmake --build "$tools_win32" -j "$jobs" >/dev/null
}

# Installs what is missing, then builds Tolvane.exe, the fixtures and the least programs
# (MinSizeRel, as shipped) and the host helpers, in folders of these scripts' own.
tools_build() {
  tools_build_win32
  local jobs
  jobs=$(nproc)
  [ "$jobs" -gt 2 ] && jobs=2
  cmake -S "$root" -B "$tools_host" -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$tools_host" -j "$jobs" --target timed "$@" >/dev/null
}

source "$root/tests/wine/desktop.sh"

desktop_state=
desktop_xvfb=
desktop_server=
desktop_fixture_fd=
desktop_fixture_pid=

# Windows path of a host path (drive Z: is the host's root).
winpath() { printf 'Z:%s' "${1//\//\\}"; }

# A cached prefix to copy: the end-to-end tests' one when it is complete, else one of our own,
# made once.
desktop_cached_prefix() {
  local e2e=$root/build/wine own=$root/build/tools-prefix
  if [ -f "$e2e/prefix.stamp" ] && grep -q 'desktop=1024x768' "$e2e/prefix.stamp" &&
    [ -f "$e2e/prefix/system.reg" ]; then
    echo "$e2e/prefix"
    return
  fi
  local stamp="tolvane-tools-prefix-1 desktop=1024x768 $(wine --version)"
  if [ "$(cat "$own.stamp" 2>/dev/null)" != "$stamp" ]; then
    echo "desktop: making the Wine prefix $own (once; a few minutes under emulation)" >&2
    rm -rf "$own" "$own.stamp"
    wine_make_prefix "$own"
    echo "$stamp" >"$own.stamp"
  fi
  echo "$own"
}

# desktop_start STATE: a display and a prefix under STATE (removed and made anew), exported as
# DISPLAY and WINEPREFIX, with the wineserver up (its pid in desktop_server) and the virtual
# desktop shown. Installs desktop_stop as the EXIT trap.
desktop_start() {
  desktop_state=$1
  if [ -f "$desktop_state/xvfb.pid" ]; then
    # Left by a run that was killed: its Xvfb (only if that pid still is one) and its server.
    local old
    old=$(cat "$desktop_state/xvfb.pid")
    [ "$(cat /proc/"$old"/comm 2>/dev/null)" = Xvfb ] && kill "$old" 2>/dev/null || true
    [ -f "$desktop_state/prefix/system.reg" ] &&
      WINEPREFIX=$desktop_state/prefix wineserver -k 2>/dev/null || true
  fi
  rm -rf "$desktop_state"
  mkdir -p "$desktop_state"
  trap desktop_stop EXIT
  trap 'exit 130' INT TERM HUP

  wine_start_xvfb "$desktop_state"
  desktop_xvfb=$xvfb_pid
  export DISPLAY=$xvfb_display

  local cache
  cache=$(desktop_cached_prefix)
  # Copied under the end-to-end bench's lock, so a prefix it is remaking is never copied.
  if [ -f "$root/build/wine/prefix.lock" ]; then
    flock -s "$root/build/wine/prefix.lock" cp -a "$cache" "$desktop_state/prefix"
  else
    cp -a "$cache" "$desktop_state/prefix"
  fi
  export WINEPREFIX=$desktop_state/prefix
  wineserver -p
  desktop_server=$(desktop_server_pid)
  # The query fixture without handles starts the virtual desktop's explorer.
  wine "$tools_win32/wine/query.exe" >/dev/null
}

# The pid of this prefix's wineserver: the process whose environment names our prefix and whose
# command line is a wineserver (under emulation qemu runs it, so its name says nothing).
desktop_server_pid() {
  local p
  for p in /proc/[0-9]*; do
    # Processes may end during the scan.
    { tr '\0' '\n' <"$p/cmdline" | grep -q 'wineserver'; } 2>/dev/null || continue
    { tr '\0' '\n' <"$p/environ" | grep -qx "WINEPREFIX=$WINEPREFIX"; } 2>/dev/null || continue
    echo "${p#/proc/}"
    return
  done
}

desktop_stop() {
  trap - EXIT
  if [ -n "$desktop_fixture_fd" ]; then
    exec {desktop_fixture_fd}>&- || true
    desktop_fixture_fd=
  fi
  if [ -n "${WINEPREFIX:-}" ] && [ -f "$WINEPREFIX/system.reg" ]; then
    wineserver -k 2>/dev/null || true
    wineserver -w 2>/dev/null || true
  fi
  [ -n "$desktop_fixture_pid" ] && wait "$desktop_fixture_pid" 2>/dev/null || true
  if [ -n "$desktop_xvfb" ]; then
    kill "$desktop_xvfb" 2>/dev/null || true
    wait "$desktop_xvfb" 2>/dev/null || true
    desktop_xvfb=
  fi
  rm -f "$desktop_state/xvfb.pid"
  [ -n "${TOLVANE_KEEP_PREFIX:-}" ] || rm -rf "$desktop_state/prefix"
}

# fixture_start LETTERS: the window fixture with one window per letter of LETTERS (v visible, h
# hidden), titled "Tolvane fixture N"; their handles in the array `handles`. The fixture lives
# until desktop_stop closes its standard input.
fixture_start() {
  local letters=$1 out=$desktop_state/fixture.out
  mkfifo "$desktop_state/fixture.in"
  wine "$tools_win32/wine/windows.exe" "$letters" <"$desktop_state/fixture.in" >"$out" 2>&1 &
  desktop_fixture_pid=$!
  exec {desktop_fixture_fd}>"$desktop_state/fixture.in"
  local i
  for i in $(seq 600); do
    [ "$(wc -l <"$out")" -ge "${#letters}" ] && break
    sleep 0.1
  done
  mapfile -t handles < <(head -n "${#letters}" "$out" | tr -d '\r')
  [ "${#handles[@]}" -eq "${#letters}" ] || { echo "desktop: the window fixture failed" >&2; cat "$out" >&2; return 1; }
}

# query_windows H...: one line per handle, "H exists=B visible=B topmost=B maximised=B
# minimised=B foreground=B", from one query process.
query_windows() { wine "$tools_win32/wine/query.exe" "$@" | tr -d '\r'; }
