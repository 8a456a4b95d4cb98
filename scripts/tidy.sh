#!/usr/bin/env bash
# Runs clang-tidy with the checks of .clang-tidy over every C++ source in src/ and tools/ (and,
# through its HeaderFilterRegex, their headers) and fails on any finding, counting them by
# check at the end.
#   tidy.sh [REGEX]   only the sources whose path matches REGEX, e.g. tools/Merge
set -uo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
only=${1:-}

# The compile commands, and the headers the build generates that the sources include (the
# form's ui_ header, moc's output); autogen compiles nothing.
cmake --preset tidy > /dev/null || exit 1
cmake --build build-tidy --target autogen > /dev/null || exit 1

# The sources, each as an exact pattern: run-clang-tidy takes any of its patterns.
mapfile -t sources < <(grep -oE "\"file\": \"$root/(src|tools)/[^\"]*\.cpp\"" build-tidy/compile_commands.json |
  cut -d'"' -f4 | grep -E -- "${only:-.}" | sort -u)
# A source no target compiles would be skipped without a word.
unbuilt=$(find src tools -name '*.cpp' | while read -r file; do
  grep -qF "\"file\": \"$root/$file\"" build-tidy/compile_commands.json || echo "$file"
done)
if [ -n "$unbuilt" ]; then
  echo "tidy.sh: no compile command for: $unbuilt" >&2
  exit 2
fi
if [ ${#sources[@]} -eq 0 ]; then
  echo "tidy.sh: no source in src/ or tools/ matches '${only}'" >&2
  exit 2
fi
patterns=()
for source in "${sources[@]}"; do
  patterns+=("^$(sed 's/[.[\*^$+?(){}|]/\\&/g' <<<"$source")\$")
done
echo "clang-tidy $(clang-tidy --version | sed -n 's/.*LLVM version //p') over ${#sources[@]} sources"

log=$(mktemp)
trap 'rm -f "$log"' EXIT
run-clang-tidy -quiet -j "$(nproc)" -p build-tidy "${patterns[@]}" 2>&1 | tee "$log"
status=${PIPESTATUS[0]}

# A header's finding shows for every source that includes it, and a template's at its
# definition and where it is used: count each line and check once.
findings=$(sed 's/\x1b\[[0-9;]*m//g' "$log" |
  grep -E '^/[^:]+:[0-9]+:[0-9]+: (warning|error): .*\[[a-z0-9.,-]+\]$' |
  sed -E 's/^([^:]+:[0-9]+):[0-9]+:.*\[([a-z0-9.-]+).*$/\1 \2/' | sort -u)
if [ -n "$findings" ]; then
  echo
  echo "clang-tidy findings by check (each line once):"
  awk '{ print $2 }' <<<"$findings" | sort | uniq -c | sort -rn
  exit 1
fi
if [ "$status" -ne 0 ]; then
  echo "run-clang-tidy failed (status $status)" >&2
  exit 1
fi
echo "clang-tidy: no findings"
