#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test twice: as released (with strict
# warnings as errors), and under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh

jobs=$(nproc)

echo "== Source format"
bash scripts/check-format.sh

echo "== Release build and tests"
cmake --preset ci
cmake --build --preset ci -j "$jobs"
ctest --preset ci -j "$jobs"

echo "== AddressSanitizer + UndefinedBehaviorSanitizer build and tests"
cmake --preset sanitize
cmake --build --preset sanitize -j "$jobs"
# The leak suppressions cover system libraries only (see scripts/lsan.supp).
ctest --preset sanitize -j "$jobs"
