#!/usr/bin/env bash
# Timed runs of the built player, offscreen, against the simulator on loopback:
#  - a year's index: 525,600 one-minute segments (the simulator's synthetic archive) from the
#    server to the painted rows, as a user starts it (with the start-up picture): what
#    `kestrune-player --timing` prints, and the run's wall time and maximum resident set size
#    from /usr/bin/time -v; RUNS runs (3);
#  - closing the main window to the end of the process: the player on a private session bus,
#    once with that year's index shown and once while it plays a minute of audio; the window is
#    closed as the desktop's media widget closes it (MPRIS Quit), and the time from the answered
#    call to the process's end is printed.
# Usage: bench/player-timings.sh BUILD_DIR [RUNS]
set -euo pipefail

build=${1:?usage: bench/player-timings.sh BUILD_DIR [RUNS]}
runs=${2:-3}
player=$build/tools/kestrune-player
sim=$build/tools/kestrune-logger-sim
cli=$build/tools/kestrune-cli
for tool in "$player" "$sim" "$cli" /usr/bin/time /usr/bin/dbus-run-session /usr/bin/gdbus sox lame; do
  command -v "$tool" >/dev/null || { echo "player-timings: $tool is missing" >&2; exit 1; }
done

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Starts the simulator with ARGS on a free port; its address in $server.
server=
start_sim() {
  local log=$work/sim-${#pids[@]}.log port=$work/port-${#pids[@]}
  "$sim" --listen 127.0.0.1:0 --port-file "$port" "$@" >"$log" 2>&1 &
  pids+=($!)
  for _ in $(seq 200); do
    [ -s "$port" ] && break
    sleep 0.05
  done
  [ -s "$port" ] || { echo "player-timings: the simulator did not start" >&2; cat "$log" >&2; exit 1; }
  server=127.0.0.1:$(head -n 1 "$port")
}

# A connection-state file for ARCHIVE on SERVER over RANGE_ARGS.
save_state() {
  local server=$1 archive=$2 out=$3
  shift 3
  XDG_CONFIG_HOME=$work/cli "$cli" index --server "$server" --user demo --password demo --archive "$archive" "$@" \
    --timeout 60 --save-state "$out" | tail -n 1
}

player_env() {
  local home=$work/home-$1
  mkdir -p "$home"
  echo "QT_QPA_PLATFORM=offscreen KESTRUNE_SOUND=null HOME=$home XDG_CONFIG_HOME=$home/config" \
    "XDG_DATA_HOME=$home/data XDG_STATE_HOME=$home/state"
}

echo "== A year's index: 525,600 segments to the painted rows ($runs runs)"
start_sim --synthetic-archive Big:525600
save_state "$server" Big "$work/year.apcf" --range 6
for run in $(seq "$runs"); do
  # shellcheck disable=SC2046
  env $(player_env "timing$run") /usr/bin/time -v "$player" --timing "$work/year.apcf" 2>"$work/timing.txt" || true
  shown=$(sed -n 's/^index shown: .* after \([0-9]*\) ms$/\1/p' "$work/timing.txt")
  window=$(sed -n 's/^window shown after \([0-9]*\) ms$/\1/p' "$work/timing.txt")
  rss=$(sed -n 's/^\s*Maximum resident set size (kbytes): //p' "$work/timing.txt")
  wall=$(sed -n 's/^\s*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$work/timing.txt")
  echo "   run $run: window ${window:-?} ms, index shown ${shown:-?} ms, process ${wall:-?} wall, max RSS $((${rss:-0} / 1024)) MB"
done

echo "== Closing the window to the end of the process"
mkdir -p "$work/archives/Studio"
sox -n -r 44100 -c 2 -b 16 "$work/tone.wav" synth 60 sine 440 vol 0.3
lame --quiet --cbr -b 128 "$work/tone.wav" "$work/archives/Studio/2026-12-01_09-00-00.mp3"
start_sim --archives "$work/archives"
save_state "$server" Studio "$work/audio.apcf" --dates 2026-12-01 2026-12-01

# Runs inside the private session bus: starts the player on FILE, waits for its index (and its
# playing when asked), closes its window through MPRIS and prints the milliseconds to its end.
cat >"$work/close.sh" <<'EOF'
set -euo pipefail
player=$1 file=$2 play=$3
shift 3
dest=org.mpris.MediaPlayer2.kestrune
path=/org/mpris/MediaPlayer2
call() { gdbus call --session --dest "$dest" --object-path "$path" --method "$@" >/dev/null; }
property() { gdbus call --session --dest "$dest" --object-path "$path" --method org.freedesktop.DBus.Properties.Get org.mpris.MediaPlayer2.Player "$1"; }
# Runs ACTION until the property NAME shows TEXT.
until_property() {
  for _ in $(seq 1200); do
    [ -z "$3" ] || call "$3" 2>/dev/null || true
    property "$1" 2>/dev/null | grep -q "$2" && return 0
    sleep 0.05
  done
  echo "no $1 $2" >&2
  return 1
}
env "$@" "$player" --no-splash "$file" 2>/dev/null &
pid=$!
# The first row selected: the whole index has arrived (the player takes no Next, and no
# close, while the status dialog is up).
until_property Metadata row/0 org.mpris.MediaPlayer2.Player.Next
if [ "$play" = play ]; then
  call org.mpris.MediaPlayer2.Player.PlayPause
  until_property PlaybackStatus Playing ""
  sleep 1
fi
call org.mpris.MediaPlayer2.Quit
start=$(date +%s%N)
status=0
wait "$pid" || status=$?
end=$(date +%s%N)
echo "$(((end - start) / 1000000)) ms (exit status $status)"
EOF
for run in $(seq "$runs"); do
  # shellcheck disable=SC2046
  echo "   run $run: a year's index shown: $(dbus-run-session -- bash "$work/close.sh" "$player" "$work/year.apcf" \
    idle $(player_env "close$run"))"
  # shellcheck disable=SC2046
  echo "   run $run: playing: $(dbus-run-session -- bash "$work/close.sh" "$player" "$work/audio.apcf" play \
    $(player_env "play$run"))"
done
