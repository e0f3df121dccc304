#!/bin/sh
# Runs a command inside the terminal as a user's shell would, and leaves in
# DIR what the test cannot read off the screen: the window the terminal gave
# it, the command's exit status, and (with "capture") every byte the terminal
# sends once the command has ended.
#   run_viewer.sh DIR TERM capture|nocapture COMMAND...
dir=$1
TERM=$2
mode=$3
shift 3
export TERM
echo "$WINDOWID" > "$dir/window.tmp" && mv "$dir/window.tmp" "$dir/window"
if [ "$mode" = capture ]; then
  # The window's title, as a shell's prompt sets it: nothing the viewer
  # shows may change it.
  printf '\033]2;lookat-under-test\007'
  # The shell's screen the viewer must give back: one line, the cursor below it.
  printf '$ lookat\n'
fi
"$@"
status=$?
if [ "$mode" = capture ]; then
  # Raw, so that a stray mouse report arrives byte for byte and is not echoed.
  stty raw -echo
  cat < /dev/tty > "$dir/after" &
fi
echo "$status" > "$dir/status.tmp" && mv "$dir/status.tmp" "$dir/status"
wait
