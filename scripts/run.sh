#!/usr/bin/env bash
# Installs what the program needs and is missing (no test tools), builds it and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh program

cmake --preset release
cmake --build --preset release -j "$(nproc)"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "No display to open the window on: neither DISPLAY nor WAYLAND_DISPLAY is set." >&2
  echo "Run it in a desktop session, or under a virtual one: xvfb-run -a bash scripts/run.sh" >&2
  exit 1
fi
exec build/src/app/enclave "$@"
