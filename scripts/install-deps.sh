#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the benchmarks need
# (less: the pager the benchmark measures lookat against; clang and its
# runtime libraries: the fuzzing target; ncurses-bin: tic and infocmp, for
# the end-to-end tests' own terminal type; xvfb, xterm, xdotool, x11-utils
# and the bitmap fonts of xfonts-base: the suite that runs the viewer in
# real terminals; VTE through its GObject bindings, for Debian's own
# python3; kitty, with Mesa's software OpenGL and a monospace font under
# Xvfb; clang-format-14: the layout check, scripts/check-format.sh; tmux:
# the end-to-end test of two Escs that tmux delivers together),
# when any is missing. Needs root (apt-get); does nothing when all are there.
set -euo pipefail
packages=(cmake g++ make pkg-config libncurses-dev libgtest-dev libbenchmark-dev libvterm-dev
          groff-base less clang libclang-rt-14-dev ncurses-bin
          # make deb: dpkg-shlibdeps (dpkg-dev), file (CPack tells the binary
          # by it), and lintian, which checks the package
          dpkg-dev file lintian
          xvfb xterm xdotool x11-utils xfonts-base
          gir1.2-vte-2.91 gir1.2-gtk-3.0 python3-gi
          kitty libgl1 libgl1-mesa-dri libglx-mesa0 fonts-dejavu-core
          clang-format-14 tmux)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "installing: ${missing[*]}"
if [ "$(id -u)" -ne 0 ]; then
  echo "need root to install: ${missing[*]}" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq "${missing[@]}"
