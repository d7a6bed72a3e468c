#!/usr/bin/env bash
# tools/screenshots.sh BUILD_DIR: pictures of the windows for people to look at, written to
# BUILD_DIR/screenshots. The widget tests save their grabs (controls, dialogs, the main window
# over the simulator) when KESTRUNE_SCREENSHOT_DIR is set; ui_artwork_sheets draws the artwork
# sheets; then kestrune-player runs on a virtual X display against the demo simulator through a
# connection-state file: the screen is taken while the splash shows, with the archive's index
# and a selection in the player panel, while that selection plays (its level envelope filling in
# as the audio streams by), after a later start handed it a link to a moment, with the cue list
# window holding three entries, after Clear all entries, and after a restart with a stored
# placement larger than the screen; last, a player on a demo entry saved to a local file plays
# it with the whole envelope shown (measured when the entry was shown). The player's settings
# live in a scratch folder.
set -euo pipefail
build=$(cd "$1" && pwd)
out=$build/screenshots
mkdir -p "$out"
rm -f "$out"/*.png

echo "== widget grabs"
KESTRUNE_SCREENSHOT_DIR=$out QT_QPA_PLATFORM=offscreen "$build/tests/ui_tests" \
  --gtest_filter='CAboutDlg.*:CSplashWnd.ClosedEarly*:CWaveCtrlTest.Paints*:CWaveCtrlSound.*:CLoginDlg.*:COpenArchiveDlg.*:CSaveConnectionDlg.*:CSendEmailDlg.*:EmailOptionsTestMessage.GoesOut*:CEmailOptionsDlg2.ThePasswordNote*:CueListWindowTest.ShowsTheLines*:PlayerWindowsTest.ConnectionFile*:PlayerWindowsTest.Waveform*:PlayerWindowsTest.StatusDialog*:PlayerWindowsTest.GoTo*:PlayerWindowsTest.LinksToMoments*:PlayerWindowsTest.ClearedList*:PlayerWindowsTest.StoredPlacements*' \
  >"$out/widget-tests.log" 2>&1 || { cat "$out/widget-tests.log"; exit 1; }

echo "== artwork sheets"
QT_QPA_PLATFORM=offscreen "$build/tests/ui_artwork_sheets" "$out"

echo "== kestrune-player on a virtual display"
work=$(mktemp -d)
xvfb_pid=""
player_pid=""
sim_pid=""
cleanup() {
  local rc=$?
  if [ -n "$player_pid" ]; then kill "$player_pid" 2>/dev/null || true; wait "$player_pid" 2>/dev/null || true; fi
  if [ -n "$sim_pid" ]; then kill "$sim_pid" 2>/dev/null || true; wait "$sim_pid" 2>/dev/null || true; fi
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

# The demo archives and the simulator; a connection-state file for "Studio A".
demo=$build/demo
if [ ! -f "$demo/users.txt" ]; then
  rm -rf "$demo.partial"
  "$build/tools/kestrune-logger-sim" --make-demo "$demo.partial" >/dev/null
  mv "$demo.partial" "$demo"
fi
"$build/tools/kestrune-logger-sim" --listen 127.0.0.1:0 --port-file "$work/port" --archives "$demo" \
  --users "$demo/users.txt" --email-settings "$demo/email-settings.txt" 2>"$work/sim.log" &
sim_pid=$!
for _ in $(seq 200); do
  [ -s "$work/port" ] && break
  kill -0 "$sim_pid" 2>/dev/null || { cat "$work/sim.log"; exit 1; }
  sleep 0.1
done
server=127.0.0.1:$(head -n 1 "$work/port")
export XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data KESTRUNE_SOUND=null
"$build/tools/kestrune-cli" index --server "$server" --user demo --password demo --archive "Studio A" \
  --dates "$(date -d '9 days ago' '+%Y-%m-%d')" "$(date -d 'tomorrow' '+%Y-%m-%d')" --timeout 20 \
  --save-state "$work/studio-a.apcf" >"$work/studio-a.index"
# A link to 10.5 seconds into the fifth row ("4<TAB>YYYY.MM.DD-HH:MM:SS-S<TAB>..."), in UTC.
fifth=$(awk -F '\t' '$1 == 4 { print $2 }' "$work/studio-a.index" | sed 's/^\([0-9]*\)\.\([0-9]*\)\.\([0-9]*\)-\([0-9:]*\).*/\1-\2-\3 \4/')
link_moment=$(date -u -d "@$(($(date -d "$fifth" +%s) + 10))" '+%Y-%m-%dT%H:%M:%S').500Z
link="kestrune://$server/Studio%20A?t=$link_moment"

"$build/tools/kestrune-player" "$work/studio-a.apcf" >"$work/player.log" 2>&1 &
player_pid=$!
xdotool search --sync --onlyvisible --name '^SplashWnd$' >/dev/null
import -window root "$out/player-splash.png"
# The splash goes after its second; then the player connects and lists the archive.
main_window=$(xdotool search --sync --onlyvisible --name ' - Studio A - Kestrune/Quintarel Archive Player$' | head -n1)
while xdotool search --onlyvisible --name '^SplashWnd$' >/dev/null 2>&1; do sleep 0.1; done
sleep 1  # the index arrives and the list is rebuilt
# Window-relative places: rows are 20 pixels apart below the header; the waveform spans the
# middle of the panel at the bottom. Rows are clicked in their first column: the cue list
# window opens 100 pixels right and down of the main window and covers the rest.
eval "$(xdotool getwindowgeometry --shell "$main_window")"
row_y() { echo $((Y + 82 + 20 * $1)); }
click_row() { xdotool mousemove "$((X + 50))" "$(row_y "$1")" click 1; sleep 0.3; }
click_row 2
wave_y=$((Y + HEIGHT - 65))
xdotool mousemove "$((X + WIDTH / 4))" "$wave_y" mousedown 1 mousemove "$((X + WIDTH / 3))" "$wave_y" \
  mousemove "$((X + WIDTH / 2))" "$wave_y" mouseup 1
sleep 0.5
import -window root "$out/player-main.png"
import -window "$main_window" "$out/player-main-window.png"
# Play, then Stop, from the keyboard: Space plays the waveform's selection (the focus stays in
# the waveform, where the drag left it), Esc stops.
xdotool key space
sleep 4
import -window "$main_window" "$out/player-playing-window.png"
xdotool key Escape
sleep 0.5
# The keyboard alone: back to the list (F6), Down to the next row, Space plays it while the
# focus stays in the list, Space stops.
xdotool key F6
xdotool key Down
sleep 0.3
xdotool key space
sleep 2
import -window "$main_window" "$out/player-keyboard-playing-window.png"
xdotool key space
sleep 0.5
# A later start hands over a link: the fifth row is selected with the caret on the moment.
"$build/tools/kestrune-player" "$link" >"$work/player-link.log" 2>&1
sleep 1
import -window root "$out/player-link.png"
# Three rows into the cue list (Ctrl+D); the first addition shows the cue list window.
for row in 0 3 7; do
  click_row "$row"
  xdotool key --window "$main_window" ctrl+d
  sleep 0.3
done
cue_window=$(xdotool search --sync --onlyvisible --name '^Cue List' | head -n1)
sleep 0.5
import -window root "$out/player-cue-list.png"
import -window "$cue_window" "$out/player-cue-list-window.png"

# Clear all entries (Edit menu, Yes): the list, the panel and the status bar's counts go, and
# the panel stays empty through the ticks of its poll.
xdotool windowfocus "$main_window"
xdotool key alt+e
sleep 0.3
xdotool key c
sleep 0.5
xdotool key y
sleep 1
import -window root "$out/player-cleared.png"

# Exit (File menu), then a main window larger than any screen is stored: the next start keeps
# it inside the screen.
xdotool windowfocus "$main_window"
xdotool key alt+f
sleep 0.3
xdotool key x
wait "$player_pid" || true
player_pid=""
profile="$XDG_CONFIG_HOME/Halvex Systems/Kestrune-Quintarel Archive Player.ini"
sed -i 's/^Right=.*/Right=2147483647/; s/^Bottom=.*/Bottom=2147483647/; s/^CueShow=.*/CueShow=0/' "$profile"
"$build/tools/kestrune-player" --no-splash >"$work/player-clamped.log" 2>&1 &
player_pid=$!
xdotool search --sync --onlyvisible --name '^<Not connected> - Kestrune/Quintarel Archive Player$' >/dev/null
sleep 0.5
import -window root "$out/player-clamped.png"

echo "== kestrune-player playing a demo entry saved to a local file"
kill "$player_pid" 2>/dev/null || true
wait "$player_pid" 2>/dev/null || true
player_pid=""
"$build/tools/kestrune-cli" save --server "$server" --user demo --password demo --archive "Studio A" \
  --dates "$(date -d '9 days ago' '+%Y-%m-%d')" "$(date -d 'tomorrow' '+%Y-%m-%d')" --timeout 20 \
  --cue 2 "$work/demo-entry.ap3" >/dev/null
"$build/tools/kestrune-player" --no-splash "$work/demo-entry.ap3" >"$work/player-file.log" 2>&1 &
player_pid=$!
main_window=$(xdotool search --sync --onlyvisible --name 'demo-entry' | head -n1)
sleep 1
eval "$(xdotool getwindowgeometry --shell "$main_window")"
click_row 0
sleep 1  # the envelope is measured on a worker as the entry is shown
wave_y=$((Y + HEIGHT - 65))
xdotool mousemove "$((X + WIDTH / 3))" "$wave_y" click 1
sleep 0.3
xdotool mousemove "$((X + 15))" "$((Y + HEIGHT - 75))" click 1
sleep 2.5
import -window root "$out/player-envelope.png"
import -window "$main_window" "$out/player-envelope-window.png"

echo "== the same entry at 1.5x with silence skipped, set with the keys and the Edit menu"
xdotool key bracketright bracketright
xdotool key alt+e
sleep 0.3
xdotool key k
sleep 1
import -window "$main_window" "$out/player-speed-skip-window.png"

echo "Screenshots in $out:"
ls -1 "$out"/*.png
