#!/usr/bin/env bash
# Installs, with apt-get, the Debian packages that are missing:
#   deps.sh program   what building, running and packaging the program needs (scripts/run.sh)
#   deps.sh [all]     that and whatever the tests, benchmarks and checks use (scripts/test.sh)
set -euo pipefail

what=${1:-all}

# The release build: compiler and build tools, Qt with its charts, zstd and giflib (the
# timeline's checkpoints, the animations), the icons rendered from their SVG and the manual
# pages made from --help (both part of the build), and what cpack -G DEB needs to make the
# package of it; pybind11, the Python headers and numpy for the Python module.
program=(
  g++ cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-charts-dev qt6-svg-dev libqt6opengl6-dev libgl-dev
  libzstd-dev libgif-dev librsvg2-bin help2man dpkg-dev file
  pybind11-dev python3-dev python3-numpy python3-pandas
)
# The tests (GoogleTest, Qt Test comes with qt6-base-dev, a virtual X server and its tools,
# a window manager, keys sent to a window and a PNG writer for the window's pictures and their
# test, fixed fonts, GNU parallel for the shard test, the package's validators, a one-node Slurm
# cluster for the Slurm script's test), the benchmarks
# (Google Benchmark, hyperfine, GNU time), the source checks (format, clang-tidy) and ccache,
# which spares the test script's two builds the sources that have not changed; pytest for the
# Python module's tests, Jupyter with matplotlib to run its notebook, and numpy, which also
# computes the segregation indices independently for their test.
checks=(
  ccache libgtest-dev libgmock-dev libbenchmark-dev hyperfine parallel time
  xvfb xauth x11-utils x11-apps openbox xdotool netpbm fonts-dejavu-core fonts-dejavu-extra
  desktop-file-utils appstream
  git clang-format clang-tidy python3-numpy
  slurm-wlm munge iproute2
  python3-pytest jupyter-nbconvert python3-nbformat python3-ipykernel python3-matplotlib
)

case $what in
  program) packages=("${program[@]}") ;;
  all) packages=("${program[@]}" "${checks[@]}") ;;
  *)
    echo "usage: $0 [program|all]" >&2
    exit 2
    ;;
esac

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
echo "Installing: ${missing[*]}"
# Another apt-get or dpkg at work (an unattended upgrade, a second build) holds the package
# lock for a while: wait for it, up to ten minutes, rather than fail at once.
lock=(-o DPkg::Lock::Timeout=600)
"${sudo[@]}" apt-get "${lock[@]}" update -q
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get "${lock[@]}" install -y -q \
  --no-install-recommends "${missing[@]}"
