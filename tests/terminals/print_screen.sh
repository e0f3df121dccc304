#!/bin/sh
# The xterm's printer: what its print action sends for one screen becomes
# DIR/print, whole or not at all, so a test never reads half a screen.
cat > "$1/print.tmp" && mv "$1/print.tmp" "$1/print"
