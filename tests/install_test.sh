#!/usr/bin/env bash
# Installs a build into a fresh prefix and checks what lands there: the
# binary (which must run and refuse a non-terminal as the real program does)
# and the manual page (unchanged, naming every message the program can give,
# and formatted by groff without a single warning).
#
#   install_test.sh CMAKE BUILD_DIR SOURCE_DIR
#
# Exits 0 when all holds, 1 on a fault, 77 (skipped) when everything but the
# formatting holds and groff is not installed.
set -uo pipefail
cmake=$1 build=$2 source=$3

fail() { echo "FAIL: $*" >&2; exit 1; }

prefix=$(mktemp -d "${TMPDIR:-/tmp}/lookat-install.XXXXXX") || fail "no temporary directory"
trap 'rm -rf "$prefix"' EXIT

env -u DESTDIR "$cmake" --install "$build" --prefix "$prefix" >"$prefix.log" 2>&1 ||
  { cat "$prefix.log" >&2; rm -f "$prefix.log"; fail "cmake --install failed"; }
rm -f "$prefix.log"

binary=$prefix/bin/lookat
page=$prefix/share/man/man1/lookat.1

# ---- the binary --------------------------------------------------------------
[ -f "$binary" ] && [ -x "$binary" ] || fail "$binary missing or not executable"
# Not on a terminal, so the installed program must refuse with its exact bytes.
err=$("$binary" "$source/samples/sample.txt" </dev/null 2>&1 >/dev/null; echo "status $?")
expected=$(printf '\nUnsupported terminal -- exiting!\a\nstatus 255')
[ "$err" = "$expected" ] || fail "installed binary off a terminal gave: $(printf '%q' "$err")"

# ---- the manual page ---------------------------------------------------------
[ -f "$page" ] || fail "$page missing"
cmp -s "$page" "$source/man/lookat.1" || fail "installed page differs from man/lookat.1"

# Every message the program can show or write must be in the page. The roff
# source is read with its \- escapes undone.
plain=$(sed 's/\\-/-/g' "$page")
messages=$(
  grep -ohE '"[^"]*-- exiting!"' "$source"/src/kit/terminal.h
  grep -E '\b(fail|show_error_box)\("' "$source/src/control/startup.cpp" |
    grep -oE '(\(|, )"[^"]{4,}"' | sed 's/^[(, ]*//'
)
count=0
while IFS= read -r quoted; do
  [ -n "$quoted" ] || continue
  message=${quoted:1:${#quoted}-2}
  # Titles and footers are written with the blanks that pad them in the box.
  message=$(sed 's/^ *//; s/ *$//' <<<"$message")
  grep -qF -- "$message" <<<"$plain" || fail "page does not give the message \"$message\""
  count=$((count + 1))
done < <(sort -u <<<"$messages")
# Four kit refusals and the seven lines of the error boxes.
[ "$count" -ge 11 ] || fail "found only $count messages in the sources; the extraction is broken"

command -v groff >/dev/null 2>&1 || { echo "groff not installed: formatting not checked"; exit 77; }

warnings=$(groff -man -ww -z "$page" 2>&1)
[ -z "$warnings" ] || fail "groff warns about the page:"$'\n'"$warnings"
text=$(groff -man -ww -Tutf8 -P-cbou "$page" 2>&1) || fail "groff failed on the page"
for section in NAME SYNOPSIS DESCRIPTION KEYS MOUSE COLOURS "EXIT STATUS" \
               "FILES IT REFUSES" ENVIRONMENT NOTES; do
  grep -qx "$section" <<<"$text" || fail "rendered page has no section $section"
done
for status in 0 1 254 255; do
  sed -n '/^EXIT STATUS$/,/^FILES IT REFUSES$/p' <<<"$text" | grep -qE "^ +$status( |$)" ||
    fail "rendered page lists no exit status $status"
done
grep -qE 'lookat +file +\[text +frame +title\]' <<<"$text" || fail "rendered synopsis is wrong"
echo "installed $binary and $page; the page formats cleanly"
