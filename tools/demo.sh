#!/usr/bin/env bash
# The demo: makes the demo archives (once) and starts the logger server simulator on a free
# loopback port. With a display (DISPLAY or WAYLAND_DISPLAY set) it writes a connection-state
# file for the archive "Studio A" with `kestrune-cli index --save-state` and starts
# kestrune-player on it: the window opens connected, showing the archive's index, ready to
# play; closing the window stops the simulator. The player keeps its settings in
# BUILD_DIR/demo-home (XDG_CONFIG_HOME and XDG_DATA_HOME), apart from the user's own.
# Without a display (or with KESTRUNE_DEMO_HEADLESS=1) it lists the archives and one archive's
# index with `kestrune-cli probe`, plays a stretch of it with `kestrune-cli play --server`
# (on the null device where there is no sound card), printing the played time and level once a
# second, and prints that stretch's level envelope in steps of a second with `kestrune-cli
# levels` (the speech and the pauses between the spoken times). Every wait is bounded and the simulator is stopped on exit.
# Usage: tools/demo.sh BUILD_DIR
set -euo pipefail

build=${1:?usage: tools/demo.sh BUILD_DIR}
cli=$build/tools/kestrune-cli
sim=$build/tools/kestrune-logger-sim
demo=$build/demo
archive="Studio A"
for tool in "$cli" "$sim"; do
  [ -x "$tool" ] || { echo "demo: $tool is not built" >&2; exit 1; }
done

if [ ! -f "$demo/users.txt" ]; then
  echo "== Making the demo archives in $demo"
  rm -rf "$demo.partial"
  "$sim" --make-demo "$demo.partial"
  mv "$demo.partial" "$demo"
fi

work=$(mktemp -d)
sim_pid=
child_pid=
# Runs a command in the background and waits for it, so that a signal to the demo is handled at
# once (the trap ends the command too); the command's status.
run_child() {
  "$@" &
  child_pid=$!
  local status=0
  wait "$child_pid" || status=$?
  child_pid=
  return "$status"
}
stop_sim() {
  [ -n "$sim_pid" ] || return 0
  kill -TERM "$sim_pid" 2>/dev/null || true
  for _ in $(seq 50); do
    kill -0 "$sim_pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -KILL "$sim_pid" 2>/dev/null || true
  wait "$sim_pid" 2>/dev/null || true
  sim_pid=
}
cleanup() {
  if [ -n "$child_pid" ]; then
    kill -INT "$child_pid" 2>/dev/null || true
    wait "$child_pid" 2>/dev/null || true
  fi
  stop_sim
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

echo "== Starting the logger server simulator on loopback"
"$sim" --listen 127.0.0.1:0 --port-file "$work/port" --archives "$demo" --users "$demo/users.txt" \
  --email-settings "$demo/email-settings.txt" 2>"$work/sim.log" &
sim_pid=$!
for _ in $(seq 200); do
  [ -s "$work/port" ] && break
  kill -0 "$sim_pid" 2>/dev/null || break
  sleep 0.1
done
if [ ! -s "$work/port" ]; then
  echo "demo: the simulator did not start:" >&2
  cat "$work/sim.log" >&2
  exit 1
fi
server=127.0.0.1:$(head -n 1 "$work/port")
echo "   listening on $server (user demo, password demo)"

player=$build/tools/kestrune-player
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -z "${KESTRUNE_DEMO_HEADLESS:-}" ] && [ -x "$player" ]; then
  home=$build/demo-home
  mkdir -p "$home/config" "$home/data"
  export XDG_CONFIG_HOME=$home/config XDG_DATA_HOME=$home/data
  state=$home/studio-a.apcf
  echo
  echo "== kestrune-cli index --server $server --user demo --archive \"$archive\" --save-state $state"
  run_child "$cli" index --server "$server" --user demo --password demo --archive "$archive" \
    --dates "$(date -d '9 days ago' '+%Y-%m-%d')" "$(date -d 'tomorrow' '+%Y-%m-%d')" --timeout 20 \
    --save-state "$state" | tail -n 1
  echo
  echo "== kestrune-player $state"
  echo "   close the window to end the demo"
  status=0
  run_child "$player" "$state" || status=$?
  echo "== Stopping the simulator"
  stop_sim
  echo "== Demo finished"
  exit "$status"
fi

# The whole demo period: the archives cover the last eight days.
from=$(date -d '9 days ago' '+%Y-%m-%d %H:%M:%S')
to=$(date -d 'tomorrow' '+%Y-%m-%d %H:%M:%S')
echo
echo "== kestrune-cli probe $server demo demo --archive \"$archive\""
run_child "$cli" probe "$server" demo demo --archive "$archive" --from "$from" --to "$to" --timeout 20

echo
echo "== kestrune-cli play --server $server --user demo --password demo --archive \"$archive\" --segment 0 --length 12000"
if [ -n "${KESTRUNE_SOUND:-}" ]; then echo "   (sound device: KESTRUNE_SOUND=$KESTRUNE_SOUND)"; fi
run_child timeout --signal=INT --kill-after=5 60 \
  "$cli" play --server "$server" --user demo --password demo --archive "$archive" --segment 0 --length 12000

echo
echo "== kestrune-cli levels --server $server --user demo --password demo --archive \"$archive\" --segment 0 --length 12000 --step 1000"
echo "   OFFSET_MS  PEAK  RMS"
run_child "$cli" levels --server "$server" --user demo --password demo --archive "$archive" \
  --dates "$(date -d '9 days ago' '+%Y-%m-%d')" "$(date -d 'tomorrow' '+%Y-%m-%d')" --timeout 20 \
  --segment 0 --length 12000 --step 1000 | sed 's/^/   /'

echo
echo "== Stopping the simulator"
stop_sim
echo "   what the simulator logged:"
sed 's/^/   /' "$work/sim.log"
echo "== Demo finished"
