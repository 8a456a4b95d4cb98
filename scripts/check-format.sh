#!/usr/bin/env bash
# Fails, listing the files, when a C++ source differs from what .clang-format makes of it.
set -euo pipefail
cd "$(dirname "$0")/.."
status=0
while IFS= read -r -d '' file; do
  if ! clang-format --style=file --dry-run --Werror "$file" > /dev/null 2>&1; then
    echo "not formatted: $file (run clang-format -i $file)" >&2
    status=1
  fi
done < <(git ls-files -z '*.cpp' '*.h')
exit "$status"
