#!/usr/bin/env bash
# Installs what is missing, checks the format of the sources, then builds and runs every test
# twice: as released (with strict warnings as errors), and under AddressSanitizer and
# UndefinedBehaviorSanitizer. clang-tidy's checks are a script of their own (tidy.sh), which CI
# runs after this one.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh all

jobs=$(nproc)

# Where the time goes, printed at the end: each phase from its start to the next one's.
phase_name=
started=$(date +%s)
phase_start=$started
spent=()
phase() {
  local now
  now=$(date +%s)
  [ -z "$phase_name" ] || spent+=("$(printf '%6d s  %s' $((now - phase_start)) "$phase_name")")
  phase_name=$1
  phase_start=$now
  [ -z "$phase_name" ] || echo "== $phase_name"
}

phase "Source format"
bash scripts/check-format.sh

phase "Release build"
cmake --preset ci
cmake --build --preset ci -j "$jobs"
phase "Release tests"
ctest --preset ci -j "$jobs"

phase "Debian package: install, run, remove"
# The package test has built and checked the package without installing it; here it is
# installed for real, as a user would, when that is allowed and harms nothing.
if [ "$(id -u)" -ne 0 ]; then
  echo "Not root: the package is not installed (the package test has checked it)."
elif dpkg-query -W -f='${Status}' enclave 2>/dev/null | grep -q 'install ok installed'; then
  echo "A package named enclave is installed already: it is left alone, and this one not installed."
else
  rm -rf build-ci/deb
  (cd build-ci && cpack -G DEB -B deb)
  remove_package() {
    DEBIAN_FRONTEND=noninteractive apt-get remove --purge -y -q -o DPkg::Lock::Timeout=300 enclave
    rm -rf build-ci/deb
  }
  trap remove_package EXIT
  # Without recommended packages: the package's own dependencies must be enough.
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
    -o DPkg::Lock::Timeout=300 ./build-ci/deb/enclave_*.deb
  version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build-ci/CMakeCache.txt)
  installed_version=$(/usr/bin/enclave --version)
  echo "Installed: $installed_version"
  test "$installed_version" = "enclave $version"
  ENCLAVE_EXECUTABLE=/usr/bin/enclave build-ci/tests/app/tst_smoke
  installed=$(dpkg-query -L enclave | while read -r file; do [ -d "$file" ] || echo "$file"; done)
  trap - EXIT
  remove_package
  # Removed cleanly: none of its files is left behind.
  left=$(for file in $installed; do [ ! -e "$file" ] || echo "$file"; done)
  [ -z "$left" ] || { echo "Left behind by the package: $left" >&2; exit 1; }
fi

phase "AddressSanitizer + UndefinedBehaviorSanitizer build"
cmake --preset sanitize
cmake --build --preset sanitize -j "$jobs"
phase "AddressSanitizer + UndefinedBehaviorSanitizer tests"
# The leak suppressions cover system libraries only (see scripts/lsan.supp).
ctest --preset sanitize -j "$jobs"

phase ""
echo "== Time spent, package installs by deps.sh not counted"
printf '%s\n' "${spent[@]}"
echo "$(printf '%6d s' $(($(date +%s) - started)))  in all"
