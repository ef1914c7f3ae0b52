#!/usr/bin/env bash
# Fails when a C or C++ file differs from what clang-format makes of it under .clang-format.
# Usage: scripts/check-format.sh [FILE...]; without files, every tracked source of the tree.
set -euo pipefail
cd "$(dirname "$0")/.."
command -v clang-format >/dev/null || { echo "check-format: clang-format is not installed" >&2; exit 2; }

if (($# > 0)); then
  files=("$@")
else
  mapfile -t files < <(git ls-files '*.c' '*.cpp' '*.h' | grep -v '^build/')
fi

failed=0
for file in "${files[@]}"; do
  if ! clang-format --dry-run --Werror "$file" >/dev/null 2>&1; then
    echo "$file: not formatted (clang-format -i $file)"
    failed=$((failed + 1))
  fi
done
if ((failed > 0)); then
  echo "check-format: $failed file(s) to format"
  exit 1
fi
echo "check-format: ${#files[@]} file(s) formatted"
