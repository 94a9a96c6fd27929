#!/usr/bin/env bash
# Sets everything up, builds the game with its pictures and music (only that: test.sh builds
# everything), and starts Boxhop: in a window when a display is there; otherwise, or when no
# window opens, headless on the virtual GP2X with a short demonstration (scripts/demo.script:
# title, menu, level 1 played and won) that saves a few frames as PNG.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
QUORBEL_TARGETS=boxhop "$root/scripts/build.sh" "$root/build"
game="$root/build/game/boxhop"
demo="$root/build/demo"
rm -rf "$demo"
mkdir -p "$demo"

if [ -n "${DISPLAY:-}" ] && [ "${VGP2X_MODE:-window}" != headless ]; then
  echo "run: starting Boxhop in a window. The mouse is the stylus: on the F200 (the default model)"
  echo "run: the \"press a key or tap\" screens go on with a click; VGP2X_MODEL=F100 plays with keys alone."
  echo "run: keys: arrows: stick, Return: Start, X: B (confirms a menu choice), Z: A, PgUp/PgDn: volume,"
  echo "run: F12: screenshot, Esc or Ctrl-C: quit (the game ends as its own quit does; Boxhop saves"
  echo "run: nothing, so no progress is kept for the next run)"
  # When no window opens the run turns headless, where this script ends it at once; the
  # demonstration below then plays instead. tee ignores Ctrl-C and the like, so it keeps taking
  # the game's messages while the game ends by its own quit.
  printf 'quit\n' > "$demo/no-window.script"
  status=0
  { VGP2X_MODE=window VGP2X_SCRIPT="$demo/no-window.script" "$game" 2>&1 1>&3 3>&- |
      (trap '' INT TERM HUP; exec tee "$demo/window-errors.txt") >&2 3>&-; } 3>&1 || status=$?
  grep -q "no window could be opened" "$demo/window-errors.txt" || exit "$status"
  echo "run: no window opened on DISPLAY=$DISPLAY; playing a short demonstration headless instead"
else
  echo "run: no display; playing a short demonstration headless"
fi

cp "$root/scripts/demo.script" "$demo/demo.script"
# The script names its model (F100), so a VGP2X_MODEL of the caller's must not contradict it.
env -u VGP2X_MODEL VGP2X_MODE=headless VGP2X_SCRIPT="$demo/demo.script" VGP2X_SNAPSHOT_DIR="$demo" \
  VGP2X_LOG="$demo/device.log" "$game" > "$demo/output.txt" 2>&1 || {
  echo "run: the demonstration did not end normally (status $?); see $demo/output.txt and $demo/device.log"
  exit 1
}
echo "run: frames saved as PNG in $demo:"
ls "$demo"/*.png | sed 's/^/  /'
