#!/usr/bin/env bash
# Installs what is missing, builds, and starts the window on the simulated instrument.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  echo "No display found: starting the window on a virtual X display (xvfb-run)." >&2
  exec xvfb-run -a build/src/ui/vemrak2-loader-demo
fi
exec build/src/ui/vemrak2-loader-demo
