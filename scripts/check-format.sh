#!/usr/bin/env bash
# scripts/check-format.sh [--fix]: every C++ file under src, tests, bench and
# fuzz held to .clang-format. Without --fix it changes nothing and fails
# (status 1) where a file drifts, with a warning for each place; with --fix it
# rewrites the files that drift. The clang-format on PATH (CLANG_FORMAT to
# choose another).
#
# The tree is laid out alike by clang-format 14 and 19 (Debian 12's and 13's);
# other versions move some lines elsewhere, so under them the check is
# skipped, with a line that says so, rather than failing on a layout the
# tree does not choose.
set -euo pipefail
cd "$(dirname "$0")/.."
clang_format=${CLANG_FORMAT:-clang-format}
agreeing_versions="14 19"
version=$("$clang_format" --version | sed -n 's/.*clang-format version \([0-9]*\).*/\1/p')
mapfile -t files < <(find src tests bench fuzz \( -name '*.cpp' -o -name '*.h' \) | sort)
if [ "${1:-}" = "--fix" ]; then
  exec "$clang_format" -i "${files[@]}"
fi
case " $agreeing_versions " in
  *" $version "*) ;;
  *)
    echo "layout check skipped: $clang_format is version ${version:-unknown}; the tree is laid" \
      "out as versions ${agreeing_versions// / and } both lay it out"
    exit 0
    ;;
esac
exec "$clang_format" --dry-run -Werror "${files[@]}"
