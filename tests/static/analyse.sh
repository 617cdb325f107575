#!/usr/bin/env bash
# Static analysis of the game and its platform layer with cppcheck, failing on any finding that
# is not in the baseline (tests/static/cppcheck-baseline.txt, "id:file" per line: what the code
# had when the check came in). The check set: warning (likely bugs: uninitialised members,
# suspicious casts, wrong sizes), performance (copies that a reference would avoid) and
# portability. Style findings are left to review.
#   tests/static/analyse.sh [--baseline]   --baseline writes the baseline from today's findings
set -euo pipefail
cd "$(dirname "$0")/../.."
baseline=tests/static/cppcheck-baseline.txt
run() {
  cppcheck --quiet --enable=warning,performance,portability --std=c++20 --language=c++ -I src \
    --suppress=missingIncludeSystem --inline-suppr -j "$(nproc)" "$@" src
}
if [ "${1:-}" = "--baseline" ]; then
  run --template='{id}:{file}' 2>&1 | grep -E '^[A-Za-z]+:src/' | sort -u >"$baseline"
  echo "analyse: $(wc -l <"$baseline") findings written to $baseline"
  exit 0
fi
run --suppressions-list="$baseline" --error-exitcode=1 --template='{file}:{line}: {severity} [{id}] {message}'
echo "analyse: no new cppcheck findings"
