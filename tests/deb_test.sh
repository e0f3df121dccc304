#!/usr/bin/env bash
# Builds the Debian package from a build tree, in a folder of its own there
# (the build's own files are only read), and checks what it holds: its name,
# its files and their modes, its control fields, the binary (stripped, the
# terminal libraries shared), the compressed manual page and changelog, the
# copyright against LICENSE; then lintian, which must report no error.
#
#   deb_test.sh CPACK BUILD_DIR SOURCE_DIR VERSION
#
# Exits 0 when all holds, 1 on a fault, 77 (skipped) when everything but
# lintian holds and lintian is not installed.
set -uo pipefail
cpack=$1 build=$2 source=$3 version=$4

fail() { echo "FAIL: $*" >&2; exit 1; }

for tool in dpkg dpkg-deb dpkg-shlibdeps readelf gzip; do
  command -v "$tool" >/dev/null 2>&1 || { echo "$tool not installed: no package"; exit 77; }
done

out=$build/deb-test
rm -rf "$out"
mkdir -p "$out" || fail "cannot make $out"
"$cpack" --config "$build/CPackConfig.cmake" -G DEB -B "$out" >"$out/cpack.log" 2>&1 ||
  { cat "$out/cpack.log" >&2; fail "cpack failed"; }

arch=$(dpkg --print-architecture)
deb=$out/lookat_${version}-1_${arch}.deb
[ -f "$deb" ] || fail "no $deb; cpack made: $(cd "$out" && ls ./*.deb 2>/dev/null)"

# ---- the files ---------------------------------------------------------------
# Every entry with its mode and owner, the sizes and times left out.
listing=$(dpkg-deb -c "$deb" | awk '{print $1, $2, $6}' | sort -k3)
expected=$(sort -k3 <<'EOF'
drwxr-xr-x root/root ./usr/
drwxr-xr-x root/root ./usr/bin/
-rwxr-xr-x root/root ./usr/bin/lookat
drwxr-xr-x root/root ./usr/share/
drwxr-xr-x root/root ./usr/share/doc/
drwxr-xr-x root/root ./usr/share/doc/lookat/
-rw-r--r-- root/root ./usr/share/doc/lookat/changelog.Debian.gz
-rw-r--r-- root/root ./usr/share/doc/lookat/copyright
drwxr-xr-x root/root ./usr/share/man/
drwxr-xr-x root/root ./usr/share/man/man1/
-rw-r--r-- root/root ./usr/share/man/man1/lookat.1.gz
EOF
)
[ "$listing" = "$expected" ] ||
  fail "the package's files are"$'\n'"$listing"$'\n'"where they should be"$'\n'"$expected"

# ---- the control fields ------------------------------------------------------
field() { dpkg-deb -f "$deb" "$1"; }
while IFS='|' read -r name want; do
  got=$(field "$name")
  [ "$got" = "$want" ] || fail "control field $name is \"$got\", not \"$want\""
done <<EOF
Package|lookat
Version|$version-1
Architecture|$arch
Section|utils
Priority|optional
Recommends|ncurses-term
Homepage|
EOF
field Maintainer | grep -qxE 'The LOOKAT authors <[^@<> ]+@example\.org>' ||
  fail "Maintainer is \"$(field Maintainer)\""
field Installed-Size | grep -qxE '[1-9][0-9]*' || fail "Installed-Size is \"$(field Installed-Size)\""

# Depends as dpkg-shlibdeps finds them: the C library and both terminal
# libraries, never ncurses-base (essential, so never named).
depends=$(field Depends)
names=$(tr ',|' '\n\n' <<<"$depends" | sed 's/(.*//; s/:.*//; s/ //g' | grep . | sort -u)
for want in 'libc6(\.1)?' 'libncursesw[0-9]+' 'libtinfo[0-9]+'; do
  grep -qxE "$want" <<<"$names" || fail "Depends \"$depends\" names no $want"
done
! grep -qx 'ncurses-base' <<<"$names" || fail "Depends \"$depends\" names ncurses-base"

# The description: a synopsis, then a body of lines indented by one space.
description=$(field Description)
synopsis=$(head -1 <<<"$description")
[ -n "$synopsis" ] && [ "${#synopsis}" -le 80 ] && [ "${synopsis%.}" = "$synopsis" ] ||
  fail "the synopsis \"$synopsis\" is empty, too long or ends in a full stop"
body_lines=$(tail -n +2 <<<"$description" | grep -c '^ [^ ]')
[ "$body_lines" -ge 2 ] || fail "the description has no body:"$'\n'"$description"

# ---- what the files hold -----------------------------------------------------
root=$out/root
dpkg-deb -x "$deb" "$root" || fail "dpkg-deb -x failed"

binary=$root/usr/bin/lookat
! readelf -S "$binary" | grep -qE '\.symtab|\.debug_' || fail "the binary is not stripped"
needed=$(readelf -d "$binary" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
for lib in libncursesw libtinfo; do
  grep -qE "^$lib\.so\.[0-9]+$" <<<"$needed" ||
    fail "the binary does not load $lib as a shared library (it loads: $(echo $needed))"
done

# gzip -9n: no name and no time in the header (flag byte without FNAME, a
# zero time), and the mark of the best compression.
check_gzip() {
  local file=$1 original=$2 header
  header=$(od -An -tu1 -N9 "$file" | tr -s ' ' | sed 's/^ //')
  read -r id1 id2 method flags t0 t1 t2 t3 extra <<<"$header"
  [ "$id1 $id2 $method" = "31 139 8" ] || fail "$file is not gzip"
  [ $((flags & 8)) -eq 0 ] || fail "$file keeps a file name in its header (gzip without -n)"
  [ "$t0$t1$t2$t3" = "0000" ] || fail "$file keeps a time in its header (gzip without -n)"
  [ "$extra" = 2 ] || fail "$file is not compressed with -9"
  gzip -dc "$file" | cmp -s - "$original" || fail "$file does not unpack to $original"
}
check_gzip "$root/usr/share/man/man1/lookat.1.gz" "$source/man/lookat.1"
check_gzip "$root/usr/share/doc/lookat/changelog.Debian.gz" "$source/packaging/changelog.Debian"

# The changelog's latest entry is this version.
top=$(gzip -dc "$root/usr/share/doc/lookat/changelog.Debian.gz" | head -1)
[[ $top == "lookat ($version-1) "* ]] ||
  fail "the changelog's latest entry \"$top\" is not version $version-1"

# The copyright: machine-readable, the licence's notice exactly LICENSE's.
copyright=$root/usr/share/doc/lookat/copyright
head -1 "$copyright" |
  grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
  fail "the copyright is not in the machine-readable format"
grep -qx 'License: Expat' "$copyright" || fail "the copyright names no Expat (MIT) licence"
grep -qx 'Copyright: 2026 The LOOKAT authors' "$copyright" || fail "the copyright names no holder"
# Each line of the text indented by one space, a blank line written " .".
notice=$(sed -n '/^License: Expat$/,$p' "$copyright" | tail -n +2)
expected=$(sed -n '/^Permission is hereby granted/,$p' "$source/LICENSE" | sed 's/^$/./; s/^/ /')
[ "$notice" = "$expected" ] ||
  fail "the copyright's licence text is"$'\n'"$notice"$'\n'"where LICENSE gives"$'\n'"$expected"

# ---- lintian -----------------------------------------------------------------
command -v lintian >/dev/null 2>&1 ||
  { echo "lintian not installed: $deb holds what it should, lintian's checks not run"; exit 77; }
report=$(lintian --fail-on error "$deb" 2>&1)
status=$?
echo "$report"
[ "$status" -eq 0 ] || fail "lintian reports errors (status $status)"
echo "$deb holds what it should; lintian reports no error"
