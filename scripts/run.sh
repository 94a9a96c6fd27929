#!/usr/bin/env bash
# Sets everything up, builds, and runs the program's main job.
# Until the game's entry lands this is the test suite.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
exec "$root/scripts/test.sh"
