#!/usr/bin/env bash
# Configures and builds the project into build/ (or $1), extra CMake arguments after it. Builds
# everything unless QUORBEL_TARGETS names the targets to build; QUORBEL_JOBS sets the parallel jobs
# (all processors by default).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-$root/build}
shift || true
cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
cmake --build "$dir" -j"${QUORBEL_JOBS:-$(nproc)}" ${QUORBEL_TARGETS:+--target $QUORBEL_TARGETS}
