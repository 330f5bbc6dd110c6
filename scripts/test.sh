#!/usr/bin/env bash
# Installs what is missing, builds with warnings as errors, and runs the whole test suite.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
(cd build && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$(nproc)" -LE e2e)
# The real USB path: a QEMU guest with an emulated FTDI chip and the simulated instrument.
tests/e2e/run-e2e.sh build
