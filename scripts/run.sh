#!/usr/bin/env bash
# Sets everything up, builds the engine and the game (with the game's pictures and music), and
# starts Boxhop: in a window when a display is there, otherwise headless on the virtual GP2X with
# a short demonstration (title, menu, level 1 played and won) that saves a few frames as PNG.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh" "$root/build"
game="$root/build/game/boxhop"

if [ -n "${DISPLAY:-}" ] && [ "${VGP2X_MODE:-window}" != headless ]; then
  echo "run: starting Boxhop in a window (arrows: stick, Return: Start, X: B, PgUp/PgDn: volume, Esc: quit)"
  VGP2X_MODE=window exec "$game"
fi

demo="$root/build/demo"
rm -rf "$demo"
mkdir -p "$demo"
# The menu looks at the keys every tenth frame; a step is read after a board frame and takes 15.
steps() {  # direction count
  for _ in $(seq "$2"); do printf 'tap %s\nwait 15\n' "$1"; done
}
{
  printf 'waitblock\nsnapshot 01-splash.png\ntap START\n'
  printf 'waitblock\nsnapshot 02-title.png\ntap A\n'
  printf 'waitblock\nsnapshot 03-device.png\ntap START\n'
  printf 'wait 9\nsnapshot 04-menu.png\ntap B\n'
  printf 'waitblock\nsnapshot 05-intro.png\ntap START\nwaitblock\ntap A\n'
  printf 'wait 1\nsnapshot 06-board.png\n'
  steps DOWN 5; steps UP 7; steps LEFT 3
  printf 'snapshot 07-two-spots-taken.png\n'
  steps DOWN 1; steps RIGHT 4; steps UP 1; steps RIGHT 1
  printf 'tap RIGHT\nwaitblock\nsnapshot 08-level-complete.png\ntap START\n'
  printf 'waitblock\nsnapshot 09-level-2.png\nquit\n'
} > "$demo/demo.script"

echo "run: no display; playing a short demonstration headless"
VGP2X_MODE=headless VGP2X_MODEL=F100 VGP2X_SCRIPT="$demo/demo.script" VGP2X_SNAPSHOT_DIR="$demo" \
  VGP2X_LOG="$demo/device.log" "$game" > "$demo/output.txt" 2>&1 || {
  echo "run: the demonstration did not end normally; see $demo/output.txt and $demo/device.log"
  exit 1
}
echo "run: frames saved as PNG in $demo:"
ls "$demo"/*.png | sed 's/^/  /'
