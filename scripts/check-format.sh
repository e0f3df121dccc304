#!/usr/bin/env bash
# scripts/check-format.sh [--fix]: every C++ file under src, tests, bench and
# fuzz held to .clang-format. Without --fix it changes nothing and fails
# (status 1) where a file drifts, with a warning for each place; with --fix it
# rewrites the files that drift. The clang-format on PATH (CLANG_FORMAT to
# choose another).
set -euo pipefail
cd "$(dirname "$0")/.."
clang_format=${CLANG_FORMAT:-clang-format}
mapfile -t files < <(find src tests bench fuzz \( -name '*.cpp' -o -name '*.h' \) | sort)
if [ "${1:-}" = "--fix" ]; then
  exec "$clang_format" -i "${files[@]}"
fi
exec "$clang_format" --dry-run -Werror "${files[@]}"
