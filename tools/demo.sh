#!/usr/bin/env bash
# Opens the program against the stand-in plugin service and a sample game directory, all under
# .demo/ in the source tree; the service stops when the program closes.
#   tools/demo.sh PROGRAM
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
PROGRAM=$(readlink -f "$1")
DEMO=$ROOT/.demo
mkdir -p "$DEMO"

# A second demo while one runs would fight over the same folder: refuse clearly.
exec 9>"$DEMO/lock"
if ! flock -n 9; then
  echo "The demo is already running (close its window first)." >&2
  exit 1
fi

rm -f "$DEMO/port"
python3 "$ROOT/tools/plugin_service.py" --port 0 --port-file "$DEMO/port" >"$DEMO/service.log" 2>&1 &
SERVICE=$!
trap 'kill $SERVICE 2>/dev/null; wait $SERVICE 2>/dev/null || true' EXIT

for _ in $(seq 100); do
  [ -s "$DEMO/port" ] && break
  kill -0 $SERVICE 2>/dev/null || { cat "$DEMO/service.log" >&2; exit 1; }
  sleep 0.1
done
[ -s "$DEMO/port" ] || { echo "The stand-in service did not start." >&2; exit 1; }

DEMO_PROGRAM=$(python3 "$ROOT/tools/make_demo.py" "$DEMO" "$PROGRAM" "127.0.0.1:$(cat "$DEMO/port")")
echo "Demo account 10001, game directory $DEMO/game/, service on port $(cat "$DEMO/port")."
# The demo keeps its own per-user key file, apart from the user's real one.
XDG_CONFIG_HOME=$DEMO/xdg "$DEMO_PROGRAM"
