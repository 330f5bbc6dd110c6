#!/usr/bin/env bash
# Tests the start of run-e2e.sh's simulated instruments on a machine too busy to run a child at
# once: each server is a wrapper that sleeps before it starts the real one. The start must wait
# for both ports rather than fail, and a failure after the start, or while a server does not
# come up, must leave no process and no work folder behind.
# Usage: tests/e2e/start_test.sh BUILD_DIR. Prints "N passed, N failed".
set -uo pipefail

readonly here=$(cd "$(dirname "$0")" && pwd)
readonly build=$(cd "${1:?usage: start_test.sh BUILD_DIR}" && pwd)
readonly real_server="$build/src/sim/vemrak2-sim-server"
# Longer than the sleep that a busy machine's scheduler makes likely, short enough for a unit test.
readonly start_delay_s=1.5

passed=0
failed=0
fake=$(mktemp -d /tmp/vemrak2-start-test.XXXXXX)
trap 'rm -rf "$fake"' EXIT

check() {
  local what=$1
  shift
  if "$@"; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAIL: $what" >&2
  fi
}

# A build folder whose server is the real one behind a delay; for the serial named in $1 it is a
# process that never listens instead, with the arguments it was given in its command line.
make_build() {
  local silent_serial=$1
  mkdir -p "$fake/src/sim"
  cat >"$fake/src/sim/vemrak2-sim-server" <<WRAPPER
#!/usr/bin/env bash
sleep $start_delay_s
case " \$* " in
  *" $silent_serial "*) exec -a "silent-server \$*" sleep 300 ;;
esac
exec "$real_server" "\$@"
WRAPPER
  chmod +x "$fake/src/sim/vemrak2-sim-server"
}

# Runs run-e2e.sh's start-up with the fake build, then `after`; prints what it printed.
run_start() {
  local after=$1
  VEMRAK_E2E_START_TIMEOUT_S=4 bash -c '
    source "$1" "$2"
    setup
    echo "work: $work"
    start_servers
    echo "ports: $port $second_port"
    eval "$3"' _ "$here/run-e2e.sh" "$fake" "$after" 2>&1
}

work_of() { sed -n 's/^work: //p' <<<"$1"; }
nothing_left() {
  local work=$1
  [[ -n $work && ! -e $work ]] && ! pgrep -f -- "$work" >/dev/null
}
both_ports() { grep -qE '^ports: [0-9]+ [0-9]+$' <<<"$1"; }
says() { grep -qF -- "$2" <<<"$1"; }
status_is() { [[ $1 == "$2" ]]; }

# Both servers come up late; a check failing afterwards ends the test.
make_build none
output=$(run_start 'fail "a check after the start"')
status=$?
check "the start waits for both delayed servers: $output" both_ports "$output"
check "a failure after the start exits 1 with its line" status_is "$status" 1
check "the failure's line is printed" says "$output" "e2e-usb: FAIL"
check "nothing is left after a failure after the start" nothing_left "$(work_of "$output")"

# The second server never listens: the start fails on it, and the first one is stopped too.
make_build 1962042B
output=$(run_start 'echo "not reached"')
status=$?
check "a server that never listens fails the start" status_is "$status" 1
check "the start names the server that did not listen" says "$output" \
  "vemrak2-sim-server 1962042B did not start listening"
check "nothing is left after a failed start" nothing_left "$(work_of "$output")"

echo "$passed passed, $failed failed"
((failed == 0))
