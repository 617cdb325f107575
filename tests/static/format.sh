#!/usr/bin/env bash
# Every C++ file keeps the root .clang-format; lists the files that differ and fails on any.
#   tests/static/format.sh [--fix]   --fix rewrites them in place
set -euo pipefail
cd "$(dirname "$0")/../.."
mapfile -t files < <(git ls-files -- 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' \
  'bench/*.cpp' 'bench/*.h' 'tools/*.cpp' 'tools/*.h')
if [ "${1:-}" = "--fix" ]; then
  clang-format -i "${files[@]}"
  exit 0
fi
# One clang-format run for all files; its warnings start with the file's name.
mapfile -t differ < <(clang-format --dry-run "${files[@]}" 2>&1 | grep -oE '^[^:]+:[0-9]+:[0-9]+: warning' |
  cut -d: -f1 | sort -u)
if [ ${#differ[@]} -gt 0 ]; then
  printf 'format: differs from .clang-format: %s\n' "${differ[@]}" >&2
  echo "format: run tests/static/format.sh --fix" >&2
  exit 1
fi
echo "format: ${#files[@]} files follow .clang-format"
