#!/usr/bin/env bash
# Sets everything up, builds, and runs the whole test suite. QUORBEL_WERROR=ON in the environment
# makes every compiler warning an error (CI sets it).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh" "$root/build" ${QUORBEL_WERROR:+-DQUORBEL_WERROR="$QUORBEL_WERROR"}
cd "$root/build"
ctest --output-on-failure -j"$(nproc)"
