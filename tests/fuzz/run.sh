#!/usr/bin/env bash
# Builds the fuzz targets with clang under AddressSanitizer and runs each for a bounded time from
# the game's content folder, with the seed inputs of tests/fuzz/corpus. Fails on any crash.
# Leaks are looked for once, at exit, rather than after every input (which is six times slower).
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${FUZZ_SECONDS:-60}
flags="-fsanitize=address,fuzzer-no-link -fno-omit-frame-pointer"
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTESSIVANE_FUZZ=ON -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" >/dev/null
targets=()
for source in tests/fuzz/*.cpp; do targets+=("$(basename "$source" .cpp)"); done
cmake --build build-fuzz -j "${FUZZ_JOBS:-6}" --target "${targets[@]}"
for target in "${targets[@]}"; do
  corpus=$(mktemp -d)
  if [ -d "tests/fuzz/corpus/$target" ]; then cp "tests/fuzz/corpus/$target"/* "$corpus"/; fi
  echo "fuzzing $target for ${seconds}s"
  (cd data && "../build-fuzz/tests/$target" -max_total_time="$seconds" \
    -detect_leaks=0 -max_len=4096 -timeout=10 -print_final_stats=1 "$corpus" 2>&1 | tail -40)
  rm -rf "$corpus"
done
