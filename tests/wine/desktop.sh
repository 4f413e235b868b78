# Sourced, never run: the pieces of a virtual desktop that scripts/run and bench/desktop.sh
# share (tests/e2e/bench.cpp does the same for the end-to-end tests).

export WINEARCH=win32 WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d;winedbg.exe=d"

# wine_make_prefix DIR: a new 32-bit prefix at DIR that runs in a Wine virtual desktop of
# 1024x768, so that window states live on the Windows side only (without a window manager Wine
# undoes a maximise). Returns once its wineserver has ended.
wine_make_prefix() {
  local dir=$1
  WINEPREFIX=$dir wineboot -i >/dev/null 2>&1
  WINEPREFIX=$dir wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f \
    >/dev/null 2>&1
  WINEPREFIX=$dir wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default \
    /d 1024x768 /f >/dev/null 2>&1
  WINEPREFIX=$dir wineserver -w
}

# wine_start_xvfb STATE: Xvfb on a free display. Sets xvfb_pid and xvfb_display (":N") and
# writes the pid to STATE/xvfb.pid.
wine_start_xvfb() {
  local state=$1 number
  rm -f "$state/display.fifo" && mkfifo "$state/display.fifo"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset \
    3>"$state/display.fifo" </dev/null >/dev/null 2>&1 &
  xvfb_pid=$!
  echo "$xvfb_pid" >"$state/xvfb.pid"
  read -r -t 30 number <"$state/display.fifo"
  rm -f "$state/display.fifo"
  xvfb_display=:$number
}
