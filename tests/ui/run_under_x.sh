#!/usr/bin/env bash
# Runs a widget test on a real X server: Xvfb on a free display with the openbox window manager,
# both stopped when the test ends. Usage: run_under_x.sh PROGRAM [ARGUMENTS...]
set -euo pipefail

display_file=$(mktemp)
trap 'kill "${wm_pid:-}" "${xvfb_pid:-}" 2>/dev/null || true; rm -f "$display_file"' EXIT

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$display_file" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 100); do
  [[ -s $display_file ]] && break
  sleep 0.1
done
[[ -s $display_file ]] || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$display_file")"

openbox >/dev/null 2>&1 &
wm_pid=$!
sleep 1

QT_QPA_PLATFORM=xcb "$@"
