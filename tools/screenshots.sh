#!/usr/bin/env bash
# tools/screenshots.sh BUILD_DIR: pictures of the windows for people to look at, written to
# BUILD_DIR/screenshots. The widget tests save their grabs (controls, dialogs, artwork) when
# KESTRUNE_SCREENSHOT_DIR is set; then kestrune-player runs on a virtual X display and the
# whole screen is taken while the splash shows and once the main window stands alone.
set -euo pipefail
build=$(cd "$1" && pwd)
out=$build/screenshots
mkdir -p "$out"
rm -f "$out"/*.png

echo "== widget grabs"
KESTRUNE_SCREENSHOT_DIR=$out QT_QPA_PLATFORM=offscreen "$build/tests/ui_tests" \
  --gtest_filter='Artwork.*ForTheEye:CAboutDlg.*:CSplashWnd.ClosedEarly*:CWaveCtrlTest.Paints*:CLoginDlg.*:COpenArchiveDlg.*:CSaveConnectionDlg.*:CSendEmailDlg.*:EmailOptionsTestMessage.GoesOut*:CueListWindowTest.ShowsTheLines*' \
  >"$out/widget-tests.log" 2>&1 || { cat "$out/widget-tests.log"; exit 1; }

echo "== kestrune-player on a virtual display"
work=$(mktemp -d)
xvfb_pid=""
player_pid=""
cleanup() {
  local rc=$?
  if [ -n "$player_pid" ]; then kill "$player_pid" 2>/dev/null || true; wait "$player_pid" 2>/dev/null || true; fi
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$work"
  exit "$rc"
}
trap cleanup EXIT
# Xvfb picks a free display itself and writes its number once it accepts clients.
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do
  [ -s "$work/display" ] && break
  kill -0 "$xvfb_pid" 2>/dev/null || { cat "$work/xvfb.log"; exit 1; }
  sleep 0.1
done
[ -s "$work/display" ] || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=:$(head -n1 "$work/display")
unset WAYLAND_DISPLAY QT_QPA_PLATFORM

# A plain desktop behind the windows, so that their edges show.
display -window root -size 1280x800 xc:'#5a6f8c' 2>/dev/null || true

"$build/tools/kestrune-player" >"$work/player.log" 2>&1 &
player_pid=$!
xdotool search --sync --onlyvisible --name '^SplashWnd$' >/dev/null
import -window root "$out/player-splash.png"
# The splash goes after its second; then the main window stands alone.
main_window=$(xdotool search --sync --onlyvisible --name '^Kestrune/Quintarel Archive Player' | head -n1)
while xdotool search --onlyvisible --name '^SplashWnd$' >/dev/null 2>&1; do sleep 0.1; done
sleep 0.3  # let the main window finish painting after the splash uncovered it
import -window root "$out/player-main.png"
import -window "$main_window" "$out/player-main-window.png"

echo "Screenshots in $out:"
ls -1 "$out"/*.png
