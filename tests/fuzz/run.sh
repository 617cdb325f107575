#!/usr/bin/env bash
# Builds every fuzz target (each tests/fuzz/*.cpp) with clang under AddressSanitizer and
# UndefinedBehaviorSanitizer and runs each for a fixed time from the game's content folder,
# several at once, starting from its seed inputs in tests/fuzz/corpus/<target>/ (which stay as
# they are: a run works on a copy). Fails on any crash, sanitizer report or timeout, keeps the
# input that caused it in build-fuzz/artifacts/, and prints each target's executions.
#
# Per target, tests/fuzz/<target>.options holds further libFuzzer options, one a line (such as
# -max_len=65536; the default is 4096 bytes), and tests/fuzz/<target>.dict is used as its
# dictionary.
#
# FUZZ_SECONDS: seconds per target (default 60). FUZZ_JOBS: targets run at once (default: one per
# core). The run takes about ceil(targets / FUZZ_JOBS) * FUZZ_SECONDS after the build.
# FUZZ_TARGETS: the targets to run (default: all).
# Leaks are looked for once, at exit, rather than after every input (which is six times slower).
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${FUZZ_SECONDS:-60}
jobs=${FUZZ_JOBS:-$(nproc)}
flags="-fsanitize=address,undefined,fuzzer-no-link -fno-sanitize-recover=undefined"
flags+=" -fno-omit-frame-pointer"
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTESSIVANE_FUZZ=ON -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" >/dev/null

targets=()
if [ -n "${FUZZ_TARGETS:-}" ]; then
  read -r -a targets <<<"$FUZZ_TARGETS"
else
  for source in tests/fuzz/*.cpp; do targets+=("$(basename "$source" .cpp)"); done
fi
if ! cmake --build build-fuzz -j "$jobs" --target "${targets[@]}" >build-fuzz/build.log 2>&1; then
  tail -60 build-fuzz/build.log
  exit 1
fi

logs=$PWD/build-fuzz/fuzz-logs
artifacts=$PWD/build-fuzz/artifacts
rm -rf "$logs"
mkdir -p "$logs" "$artifacts"

# Runs one target; its output goes to its log and its exit status to <log>.status.
fuzz() {
  local target=$1
  local options=(-max_len=4096)
  if [ -f "tests/fuzz/$target.options" ]; then
    while read -r option; do
      case "$option" in "" | "#"*) ;; *) options+=("$option") ;; esac
    done <"tests/fuzz/$target.options"
  fi
  if [ -f "tests/fuzz/$target.dict" ]; then options+=("-dict=$PWD/tests/fuzz/$target.dict"); fi
  local corpus
  corpus=$(mktemp -d)
  if [ -d "tests/fuzz/corpus/$target" ]; then cp -r "tests/fuzz/corpus/$target"/. "$corpus"/; fi
  local status=0
  (cd data && UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "../build-fuzz/tests/$target" -max_total_time="$seconds" -detect_leaks=0 -timeout=10 \
    -print_final_stats=1 -artifact_prefix="$artifacts/$target-" "${options[@]}" "$corpus") \
    >"$logs/$target.log" 2>&1 || status=$?
  echo "$status" >"$logs/$target.status"
  rm -rf "$corpus"
}

echo "fuzzing ${#targets[@]} targets for ${seconds}s each, $jobs at a time"
running=0
for target in "${targets[@]}"; do
  if [ "$running" -ge "$jobs" ]; then
    wait -n || true
    running=$((running - 1))
  fi
  fuzz "$target" &
  running=$((running + 1))
done
wait

# The final statistics libFuzzer prints: "stat::number_of_executed_units: 12345".
# A run that stops on a crash prints none.
stat() {
  local value
  value=$(sed -n "s/^stat::$1: *//p" "$logs/$2.log" | tail -1)
  echo "${value:--}"
}
failed=()
printf '%-14s %12s %10s %8s  %s\n' target executions "exec/s" "rss MB" result
for target in "${targets[@]}"; do
  status=$(cat "$logs/$target.status")
  result=ok
  if [ "$status" != 0 ]; then
    result="FAILED (status $status)"
    failed+=("$target")
  fi
  printf '%-14s %12s %10s %8s  %s\n' "$target" "$(stat number_of_executed_units "$target")" \
    "$(stat average_exec_per_sec "$target")" "$(stat peak_rss_mb "$target")" "$result"
done
for target in "${failed[@]}"; do
  echo "---- $target (full log: build-fuzz/fuzz-logs/$target.log)"
  tail -60 "$logs/$target.log"
done
[ ${#failed[@]} -eq 0 ]
