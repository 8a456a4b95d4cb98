#!/usr/bin/env bash
# Makes the README's pictures of the window, docs/window.png (the main window with the world
# view shown) and docs/large-view.png (the large view, F11), from a built enclave on a virtual X
# server with a
# window manager, so that they can be made again whenever the window changes:
#   scripts/window-pictures.sh [BUILD_DIR] [WIDTHxHEIGHT] [OUT_DIR]
# (defaults: build, 1920x1080, docs). The world is fixed: seed 1, stopped, 40 single steps.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
size=${2:-1920x1080}
out=${3:-$root/docs}
program=$build/src/app/enclave
if [ ! -x "$program" ]; then
  echo "no $program: build it first (cmake --build $build --target enclave)" >&2
  exit 1
fi
for tool in Xvfb openbox xdotool xwd xwdtopnm pnmtopng; do
  command -v "$tool" >/dev/null || { echo "no $tool: run scripts/deps.sh" >&2; exit 1; }
done
mkdir -p "$out"
work=$(mktemp -d)
pids=()
finish() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap finish EXIT

# Xvfb picks a free display and writes its number to the descriptor given.
exec {displayfd}>"$work/display"
Xvfb -displayfd "$displayfd" -screen 0 "${size}x24" -nolisten tcp -noreset 2>"$work/xvfb.log" &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=:$(head -n 1 "$work/display")
unset WAYLAND_DISPLAY QT_QPA_PLATFORM

openbox >"$work/openbox.log" 2>&1 &
pids+=($!)
# The program starts once the manager has taken the screen, or its window may stay unmanaged.
for _ in $(seq 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.2
done

# A fixed font size whatever the host says, as a new user's desktop has it.
QT_SCALE_FACTOR=1 "$program" --seed 1 --paused >"$work/enclave.log" 2>&1 &
pids+=($!)
window=
for _ in $(seq 100); do
  window=$(xdotool search --onlyvisible --name '^Enclave$' 2>/dev/null | head -n 1) && [ -n "$window" ] && break
  sleep 0.2
done
[ -n "$window" ] || { echo "the window did not show" >&2; cat "$work/enclave.log" >&2; exit 1; }
xdotool windowactivate --sync "$window"
sleep 1
for _ in $(seq 40); do xdotool key --window "$window" F6; done
# The world large beside the form.
xdotool key --window "$window" shift+F11
sleep 2

shot() {
  xwd -root -silent | xwdtopnm 2>/dev/null | pnmtopng -compression 9 >"$1"
  echo "wrote $1"
}
shot "$out/window.png"

xdotool key --window "$window" F11
sleep 2
shot "$out/large-view.png"
