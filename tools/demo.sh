#!/usr/bin/env bash
# Opens the program against the stand-in plugin service, a stand-in RCON listener for server
# "Main" and a sample game directory, all under .demo/ in the source tree; the service and the
# listener stop when the program closes.
#   tools/demo.sh [--windows] PROGRAM
# --windows: PROGRAM is the Windows program in its unzipped folder, run under Wine in a Wine
# prefix of the demo's own, under .demo-windows/.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
WINDOWS=()
[ "${1:-}" = "--windows" ] && { WINDOWS=(--windows); shift; }
PROGRAM=$(readlink -f "$1")
DEMO=$ROOT/.demo${WINDOWS:+-windows}
# Wine draws the Windows program's windows on the X display; without one it waits for ever.
if [ ${#WINDOWS[@]} -gt 0 ] && [ -z "${DISPLAY:-}" ]; then
  echo "The Windows demo opens its window on an X display under Wine: DISPLAY is not set." >&2
  exit 1
fi
# The demo's own RCON password, written into Main's Rocket.config.xml and given to the listener.
RCON_PASSWORD=demo0rcon
mkdir -p "$DEMO"

# A second demo while one runs would fight over the same folder: refuse clearly.
exec 9>"$DEMO/lock"
if ! flock -n 9; then
  echo "The demo is already running (close its window first)." >&2
  exit 1
fi

rm -f "$DEMO/port" "$DEMO/rcon-port"
python3 "$ROOT/tools/plugin_service.py" --port 0 --port-file "$DEMO/port" >"$DEMO/service.log" 2>&1 &
SERVICE=$!
python3 "$ROOT/tools/rcon_listener.py" --port 0 --port-file "$DEMO/rcon-port" --password "$RCON_PASSWORD" \
  >"$DEMO/rcon.log" 2>&1 &
LISTENER=$!
trap 'kill $SERVICE $LISTENER 2>/dev/null; wait $SERVICE $LISTENER 2>/dev/null || true' EXIT

# wait_for_port FILE PID LOG WHAT: until the process has written its port, or fails.
wait_for_port() {
  for _ in $(seq 100); do
    [ -s "$1" ] && return 0
    kill -0 "$2" 2>/dev/null || { cat "$3" >&2; exit 1; }
    sleep 0.1
  done
  echo "The $4 did not start." >&2
  exit 1
}
wait_for_port "$DEMO/port" $SERVICE "$DEMO/service.log" "stand-in service"
wait_for_port "$DEMO/rcon-port" $LISTENER "$DEMO/rcon.log" "stand-in RCON listener"

DEMO_PROGRAM=$(python3 "$ROOT/tools/make_demo.py" "${WINDOWS[@]}" "$DEMO" "$PROGRAM" "127.0.0.1:$(cat "$DEMO/port")" \
  "$(cat "$DEMO/rcon-port")" "$RCON_PASSWORD")
echo "Demo account 10001, game directory $DEMO/game/, service on port $(cat "$DEMO/port"), RCON of server Main on port $(cat "$DEMO/rcon-port")."
if [ ${#WINDOWS[@]} -gt 0 ]; then
  # A prefix that draws on the display (the tests' prefixes use the null driver); made once.
  export WINEPREFIX=$DEMO/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  [ -f "$WINEPREFIX/.upm-ready" ] || { wineboot -i >/dev/null 2>&1; wineserver -w; touch "$WINEPREFIX/.upm-ready"; }
  # Wine starts it from its folder, where it keeps Config\Config.ini.
  cd "$(dirname "$DEMO_PROGRAM")"
  wine "$DEMO_PROGRAM"
  exit
fi
# The demo keeps its own per-user key file, apart from the user's real one.
XDG_CONFIG_HOME=$DEMO/xdg "$DEMO_PROGRAM"
