#!/usr/bin/env bash
# scripts/install-deps.sh [viewer|test|release]: installs the Debian packages
# that one use of the tree needs, when any is missing; does nothing when all
# are there.
#
#   viewer   building the viewer alone (make run): a C++ compiler, CMake,
#            make and ncursesw.
#   test     (the default) the viewer's, and what the tests, the benchmarks,
#            the fuzzing target, the layout check and the package need.
#   release  trying the tree on a fresh root file system of a Debian release
#            (scripts/try-release.sh): debootstrap and git.
#
# The release's own default packages wherever they serve, so that the same
# list holds on Debian 12, 13 and after: clang and clang-format as the
# release ships them, and the fuzzer runtime that belongs to that clang.
# Nothing recommended comes along; what the tests need is named here.
# Installs through apt-get as root, through sudo when not root; without
# either it says what to run.
set -euo pipefail
set_name=${1:-test}

viewer=(cmake g++ make pkg-config libncurses-dev)
test=("${viewer[@]}"
      libgtest-dev libbenchmark-dev libvterm-dev
      # the manual page's rendering check, and the pager the benchmark
      # measures lookat against
      groff-base less
      # tic and infocmp: the end-to-end tests' own terminal types; unshare
      # and mount: the endings where the terminal has no name
      ncurses-bin util-linux mount
      # make deb: dpkg-shlibdeps (dpkg-dev), file (CPack tells the binary by
      # it), and lintian, which checks the package
      dpkg-dev file lintian
      # the suites in real terminals: Xvfb, xterm with the bitmap fonts of
      # xfonts-base, xdotool and xwininfo (x11-utils) to drive and measure
      # them; VTE through its GObject bindings for Debian's own python3;
      # kitty, with Mesa's software OpenGL and a monospace font
      xvfb xterm xdotool x11-utils xfonts-base
      gir1.2-vte-2.91 gir1.2-gtk-3.0 python3-gi
      kitty libgl1 libgl1-mesa-dri libglx-mesa0 fonts-dejavu-core
      # the fuzzing target (its runtime is added below), llvm-symbolizer
      # (llvm), so that the fuzzer's and the sanitizers' reports name
      # functions, and the layout check, scripts/check-format.sh
      clang llvm clang-format
      # the end-to-end test of two Escs that tmux delivers together
      tmux)
release=(debootstrap git ca-certificates python3 util-linux mount)

case "$set_name" in
  viewer) packages=("${viewer[@]}") ;;
  test) packages=("${test[@]}") ;;
  release) packages=("${release[@]}") ;;
  *)
    echo "usage: $0 [viewer|test|release]" >&2
    exit 2
    ;;
esac

as_root=()
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null 2>&1 && as_root=(sudo)
fi

installed() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"
}

install() {
  echo "installing: $*"
  if [ "$(id -u)" -ne 0 ] && [ ${#as_root[@]} -eq 0 ]; then
    {
      echo "not root, and no sudo: as root, run"
      echo "  apt-get update && apt-get install -y --no-install-recommends $*"
      echo "then this again."
    } >&2
    exit 1
  fi
  # The package lists once per run: a machine fresh from its image may have
  # none at all.
  if [ -z "${lists_updated:-}" ]; then
    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
    lists_updated=1
  fi
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y -qq --no-install-recommends "$@"
}

missing=()
for p in "${packages[@]}"; do
  installed "$p" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] || install "${missing[@]}"

# libFuzzer comes with clang's runtime libraries, a package of its own named
# after clang's major version (libclang-rt-14-dev with clang 14, ...-19-dev
# with clang 19): the one for the clang that is installed now.
if [ "$set_name" = test ]; then
  major=$(clang -dumpversion | cut -d. -f1)
  installed "libclang-rt-$major-dev" || install "libclang-rt-$major-dev"
fi
exit 0
