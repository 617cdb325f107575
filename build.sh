#!/usr/bin/env bash
# Installs what is missing (Debian 12 packages), builds, and then either starts the game from its
# content folder ("run") or runs every test ("test").
set -euo pipefail
cd "$(dirname "$0")"
mode=${1:-run}

packages=(build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev
  libsdl2-dev libsdl2-image-dev libsdl2-ttf-dev libsdl2-mixer-dev libsndfile1-dev libassimp-dev
  libgl1-mesa-dri libgl-dev libegl-dev libgles-dev libgtest-dev libgmock-dev googletest
  libbenchmark-dev libx11-dev libxfixes-dev xvfb xdotool x11-utils x11-apps imagemagick python3
  clang-format cppcheck git)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi

jobs=$(nproc)
build() {  # build DIR [cmake options...]
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
}

case "$mode" in
  run)
    build build -DCMAKE_BUILD_TYPE=Release
    cd data && exec ../build/tessivane
    ;;
  test)
    build build -DCMAKE_BUILD_TYPE=Release
    (cd build && ctest --output-on-failure -j "$jobs")
    build build-sanitize -DCMAKE_BUILD_TYPE=Debug -DTESSIVANE_SANITIZE=ON
    # The unit tests, the end-to-end walks and the damaged content again, under the sanitizers
    # with leak detection on.
    (cd build-sanitize && ctest --output-on-failure -j "$jobs" -L 'unit|e2e|content')
    if [ -x tests/fuzz/run.sh ]; then bash tests/fuzz/run.sh; fi
    ;;
  *)
    echo "usage: build.sh run|test" >&2
    exit 2
    ;;
esac
