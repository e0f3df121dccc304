#!/usr/bin/env bash
# scripts/same-layout.sh: the C++ sources laid out as clang-format 14 and 19
# (Debian 12's and 13's) both lay them out, after a merge has brought in
# forms that the two put differently.
#
# 1. A zeroed C struct, `struct stat st {};` (19 drops the space), is written
#    `struct stat st = {};`, which both lay out alike.
# 2. The clang-format on PATH lays out the tree (scripts/check-format.sh
#    --fix).
# 3. The check runs again under the other version where one is at hand: in
#    the Debian 13 (or 12) root file system that scripts/try-release.sh keeps
#    under $LOOKAT_RELEASES (/var/cache/lookat-releases), on a copy of the
#    tree. What it still lays out otherwise is shown, for a hand to write it
#    as both do (a pointer to member through an alias: `using Field = int
#    T::*;`, where 19 puts a space after `::*` and 14 none).
#
# Changes only the layout of the sources (and the one form of step 1);
# fails where the two versions still disagree.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(find src tests bench fuzz \( -name '*.cpp' -o -name '*.h' \) | sort)
sed -i -E 's/\bstruct ([A-Za-z_][A-Za-z_0-9]*) ([A-Za-z_][A-Za-z_0-9]*) \{\};/struct \1 \2 = {};/' \
  "${files[@]}"
scripts/check-format.sh --fix
scripts/check-format.sh

here=$(clang-format --version | sed -n 's/.*clang-format version \([0-9]*\).*/\1/p')
case "$here" in
  14) other=trixie ;;
  19) other=bookworm ;;
  *)
    echo "clang-format $here here: only 14 and 19 are known to agree" >&2
    exit 1
    ;;
esac
root=${LOOKAT_RELEASES:-/var/cache/lookat-releases}/$other
if [ ! -x "$root/usr/bin/clang-format" ]; then
  echo "no clang-format in $root (scripts/try-release.sh $other makes it): the other version" \
    "not asked"
  exit 0
fi
if [ "$(id -u)" -ne 0 ]; then
  echo "the other version is asked in $root through chroot, as root" >&2
  exit 1
fi
copy=$root/tmp/same-layout
rm -rf "$copy"
mkdir -p "$copy"
cp .clang-format "$copy/"
tar -c "${files[@]}" | tar -x -C "$copy"
trap 'rm -rf "$copy"' EXIT
printf '/tmp/same-layout/%s\n' "${files[@]}" >"$copy/files"
if chroot "$root" sh -c 'xargs clang-format --dry-run -Werror < /tmp/same-layout/files'; then
  echo "clang-format $here and the one of $other lay the tree out alike"
else
  echo "the clang-format of $other lays out the places above otherwise" >&2
  exit 1
fi
