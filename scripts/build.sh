#!/usr/bin/env bash
# Configures and builds the project in build/ (warnings are errors).
set -euo pipefail
cd "$(dirname "$0")/.."
# -g1: line tables only, enough for a backtrace's files and lines, at about three quarters of the
# compile time of full debugging information.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" \
  -DVEMRAK_WERROR=ON "$@"
cmake --build build -j"$(nproc)"
