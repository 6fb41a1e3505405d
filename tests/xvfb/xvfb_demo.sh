#!/usr/bin/env bash
# xvfb_demo.sh ZVCOM ZORVEX GAME_SRC WORK: compiles the demo and checks its first screen in a
# window on a virtual X server (see xvfb_check.py). Exits 77 when the tools are missing.
set -euo pipefail
zvcom=$1 zorvex=$2 src=$3 work=$4
here=$(cd "$(dirname "$0")" && pwd)
# Debian's interpreter, which has the packages scripts/setup installs (python3-xlib).
py=/usr/bin/python3
if ! command -v xvfb-run >/dev/null 2>&1; then
  echo "xvfb_demo: no xvfb-run, skipped"; exit 77
fi
if ! "$py" -c 'import Xlib' 2>/dev/null; then
  echo "xvfb_demo: no python3-xlib, skipped"; exit 77
fi
rm -rf "$work" && mkdir -p "$work" && cp -R "$src"/. "$work"/
"$zvcom" -o "$work/zvbin" "$work/game.zvp"
export SDL_VIDEODRIVER=x11
exec xvfb-run -a -s "-screen 0 1600x1200x24 -nolisten tcp" \
  "$py" "$here/xvfb_check.py" "$zorvex" "$work"
