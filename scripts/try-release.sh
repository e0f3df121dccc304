#!/usr/bin/env bash
# scripts/try-release.sh [--fresh] [--run-only] RELEASE: the README's two
# commands, as a newcomer types them, on a fresh Debian RELEASE (bookworm,
# trixie, ...).
#
# A minimal root file system of the release from Debian's packages
# (debootstrap --variant=minbase), kept under $LOOKAT_RELEASES/RELEASE
# (/var/cache/lookat-releases by default) and used again by the next run;
# --fresh makes a new one. The committed HEAD of this checkout is cloned into
# it; then, with nothing else installed but make, `make run` is the first
# command (driven through a terminal of its own: it must install what it
# needs, build the viewer and show the sample's page, which Esc closes with
# status 0), and `make test` the second. --run-only stops after `make run`.
#
# The root file system is entered as container tools do: a mount namespace
# and a process namespace of the run's own, with /proc, /sys and /dev mounted
# in it, and pivot_root, so that the tests may make mount namespaces and new
# sessions as on a machine of its own. Everything mounted belongs to that
# namespace and goes with it, however the run ends.
#
# Needs root (through sudo where there is one) and Debian's mirror
# ($LOOKAT_MIRROR, http://deb.debian.org/debian by default). JOBS is handed
# to make in the root file system. Each step's time is printed as it ends.
set -euo pipefail
# Read whole before it runs: an edit to this file during a run changes
# nothing in that run.
{

if [ "${1:-}" = --inside ]; then
  # In the new namespaces: mount, turn the root over, run the command under
  # bash, which as the namespace's first process also reaps what is left to
  # it.
  root=$2
  shift 2
  mount --make-rprivate /
  mount --bind "$root" "$root"
  mount -t proc proc "$root/proc"
  mount --rbind /sys "$root/sys"
  mount --rbind /dev "$root/dev"
  cd "$root"
  mkdir -p .old-root
  pivot_root . .old-root
  cd /
  umount -l /.old-root
  rmdir /.old-root
  exec env -i HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    TERM="${TERM:-xterm-256color}" ${JOBS:+JOBS="$JOBS"} LANG=C.UTF-8 \
    /bin/bash -c 'cd /root/lookat && "$@"; exit $?' bash "$@"
fi

fresh=0
run_only=0
while [ $# -gt 1 ]; do
  case "$1" in
    --fresh) fresh=1 ;;
    --run-only) run_only=1 ;;
    *) break ;;
  esac
  shift
done
if [ $# -ne 1 ]; then
  echo "usage: $0 [--fresh] [--run-only] RELEASE" >&2
  exit 2
fi
release=$1
source_tree=$(cd "$(dirname "$0")/.." && pwd)
script=$source_tree/scripts/try-release.sh

if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null 2>&1; then
    exec sudo ${JOBS:+JOBS="$JOBS"} ${LOOKAT_RELEASES:+LOOKAT_RELEASES="$LOOKAT_RELEASES"} \
      ${LOOKAT_MIRROR:+LOOKAT_MIRROR="$LOOKAT_MIRROR"} "$0" "$@"
  fi
  echo "needs root: run as root $0 $*" >&2
  exit 1
fi

"$source_tree/scripts/install-deps.sh" release

releases=${LOOKAT_RELEASES:-/var/cache/lookat-releases}
mirror=${LOOKAT_MIRROR:-http://deb.debian.org/debian}
root=$releases/$release
mkdir -p "$releases"
# One run at a time in a root file system: a second waits for the first.
exec 9>"$releases/$release.lock"
flock 9

started=$(date +%s)
step_start=$started
step() {
  local now
  now=$(date +%s)
  printf '== %s: %s in %d s\n' "$release" "$1" $((now - step_start))
  step_start=$now
}

if [ "$fresh" = 1 ] || [ ! -x "$root/bin/sh" ]; then
  rm -rf "$root" "$root.new"
  debootstrap --variant=minbase "$release" "$root.new" "$mirror" >"$releases/$release.debootstrap.log" 2>&1 || {
    tail -n 20 "$releases/$release.debootstrap.log" >&2
    exit 1
  }
  mv "$root.new" "$root"
  step "debootstrap --variant=minbase"
fi

# The name server, and the project as a newcomer has it: a clone of the
# committed HEAD, and nothing built.
cp /etc/resolv.conf "$root/etc/resolv.conf"
head=$(git -C "$source_tree" rev-parse HEAD)
rm -rf "$root/root/lookat"
git clone --quiet --no-checkout "$source_tree" "$root/root/lookat"
git -C "$root/root/lookat" -c advice.detachedHead=false checkout --quiet "$head"
echo "== $release: $(git -C "$root/root/lookat" log -1 --format='%h %s')"

enter() {
  unshare --mount --pid --fork --propagation private "$script" --inside "$root" "$@" 9>&-
}

# make: the one tool the README takes for granted.
enter sh -c 'command -v make >/dev/null || {
  apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends make
}' >/dev/null
step "make installed"

# make run in a terminal of 80 by 24: the page must show (the sample's first
# line within the alternate screen), then Esc must end it with status 0.
python3 - "$script" "$root" 9>&- <<'EOF'
import fcntl, os, pty, select, struct, sys, termios, time
script, root = sys.argv[1], sys.argv[2]
pid, fd = pty.fork()
if pid == 0:
    os.environ["TERM"] = "xterm-256color"
    os.execvp("unshare", ["unshare", "--mount", "--pid", "--fork", "--propagation", "private",
                          script, "--inside", root, "make", "run"])
fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 24, 80, 0, 0))
seen = b""
shown = False
escaped_at = None
deadline = time.monotonic() + 3600
while True:
    if time.monotonic() > deadline:
        sys.stdout.write("make run: no page within the hour\n")
        os.kill(pid, 9)
        sys.exit(1)
    ready, _, _ = select.select([fd], [], [], 1.0)
    if ready:
        try:
            data = os.read(fd, 65536)
        except OSError:
            data = b""
        if not data:
            break
        seen += data
        if not shown:
            sys.stdout.buffer.write(data.replace(b"\x1b", b"^["))
            sys.stdout.flush()
    at = seen.find(b"\x1b[?1049h")
    if not shown and at >= 0 and b"LOOKAT sample text" in seen[at:] and b"sample.txt" in seen[at:]:
        shown = True
        print("\n== make run: the page is shown; Esc")
        time.sleep(0.5)
        os.write(fd, b"\x1b")
        escaped_at = time.monotonic()
    if escaped_at is not None and time.monotonic() - escaped_at > 60:
        print("make run: still running a minute after Esc")
        os.kill(pid, 9)
        sys.exit(1)
_, status = os.waitpid(pid, 0)
code = os.waitstatus_to_exitcode(status)
if not shown or code != 0:
    print(f"make run: page shown: {shown}, exit status {code}")
    sys.exit(1)
print("== make run: exit status 0")
EOF
step "make run (install, build, page shown, Esc)"
[ "$run_only" = 1 ] && exit 0

enter setsid make test </dev/null
step "make test"
now=$(date +%s)
echo "== $release: passed in $((now - started)) s"
exit
}
