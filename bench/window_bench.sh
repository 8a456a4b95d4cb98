#!/usr/bin/env bash
# Measures the real window on a virtual X server: steps per second, the split of a tick into
# step and paint, and the start-up time, for the default world and the largest one, each with the
# status line and chart shown and without them, against the world alone on the same 1 ms timer
# (the bare timer, the most the window can reach), and with the large view open.
#   bash bench/window_bench.sh [--build DIR] [seconds]
# Without --build it configures and uses the bench preset's folder, build-bench/.
set -euo pipefail
cd "$(dirname "$0")/.."
build=
if [ "${1:-}" = --build ]; then
  build=$2
  shift 2
fi
seconds=${1:-5}

if [ -z "$build" ]; then
  cmake --preset bench > /dev/null
  build=build-bench
fi
cmake --build "$build" --target window_bench

# Xvfb picks a free display and reports its number on descriptor 3.
display_file=$(mktemp)
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3> "$display_file" 2> /dev/null &
server=$!
trap 'kill "$server" 2> /dev/null; wait "$server" 2> /dev/null; rm -f "$display_file"' EXIT
for _ in $(seq 100); do [ -s "$display_file" ] && break; sleep 0.1; done
export DISPLAY=":$(tr -d '[:space:]' < "$display_file")"
export QT_QPA_PLATFORM=xcb

for world in "1200 10" "10000 10" "10000 2"; do
  set -- $world
  timer=
  for look in --timer "" --bare --large-view; do
    echo "== $1 agents, cell size $2 ${look}"
    out=$("$build/bench/window_bench" --agents "$1" --cell-size "$2" --seconds "$seconds" $look)
    echo "$out"
    speed=$(awk '/^speed:/ { print $2 }' <<< "$out")
    if [ -z "$timer" ]; then
      timer=$speed
    else
      awk -v s="$speed" -v t="$timer" 'BEGIN { printf "against the timer alone: %.2f\n", s / t }'
    fi
  done
done
