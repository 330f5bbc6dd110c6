#!/usr/bin/env bash
# End-to-end test of the real USB path, without hardware. A small Linux guest boots under QEMU
# (no KVM needed) with an emulated FTDI chip (usb-serial, 0403:6001) whose serial side is a TCP
# socket; vemrak2-sim-server answers on that socket as the instrument. Inside the guest,
# vemrak2-e2e-scenario drives the chip through libftdi and libusb: enumeration, opening,
# settings and byte-exact traffic both ways (the emulation has no timing or flow control, so
# timing is not tested). The same scenario then runs on the host against the simulated
# instrument in-process, and the instrument's memory and the captured picture must match; the
# commands the instrument received must be those of expected-commands.txt, session keys aside.
#
# Usage: tests/e2e/run-e2e.sh [BUILD_DIR]   (default: build). Prints one PASS or FAIL line.
# Set VEMRAK_E2E_KEEP=1 to keep the work folder for a look afterwards.
set -euo pipefail

readonly here=$(cd "$(dirname "$0")" && pwd)
readonly root=$(cd "$here/../.." && pwd)
readonly build=$(cd "${1:-$root/build}" && pwd)
readonly scenario="$build/tests/e2e/vemrak2-e2e-scenario"
readonly server="$build/src/sim/vemrak2-sim-server"
readonly qemu_timeout_s=150
readonly server_start_timeout_s=10
readonly server_stop_timeout_s=10
readonly usb_wait_s=30
readonly file_date='2021-06-01 12:00:00 UTC'

started=$(date +%s.%N)
work=$(mktemp -d /tmp/vemrak2-e2e.XXXXXX)
qemu_pid=""
server_pid=""

log() { echo "e2e: $*" >&2; }

stop_process() {
  local pid=$1
  [[ -n $pid ]] && kill -0 "$pid" 2>/dev/null || return 0
  kill -TERM "$pid" 2>/dev/null || true
  for ((i = 0; i < server_stop_timeout_s * 10; i++)); do
    kill -0 "$pid" 2>/dev/null || return 0
    sleep 0.1
  done
  kill -KILL "$pid" 2>/dev/null || true
}

cleanup() {
  stop_process "$qemu_pid"
  stop_process "$server_pid"
  if [[ -n ${VEMRAK_E2E_KEEP:-} ]]; then
    log "work folder kept: $work"
  else
    rm -rf "$work"
  fi
}
trap cleanup EXIT

elapsed() { awk -v a="$started" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f", b - a }'; }

fail() {
  log "$*"
  for file in console.log server.err; do
    [[ -s $work/$file ]] && { echo "--- $file (last lines)" >&2; tail -n 30 "$work/$file" >&2; }
  done
  echo "e2e-usb: FAIL ($(elapsed) s): $*"
  exit 1
}

require_tools() {
  local missing=()
  for tool in qemu-system-x86_64 busybox cpio; do
    command -v "$tool" >/dev/null || missing+=("$tool")
  done
  ((${#missing[@]} == 0)) || fail "missing ${missing[*]}; run scripts/install-deps.sh"
  [[ -x $scenario && -x $server ]] || fail "build first: $scenario and $server are needed"
}

newest_kernel() {
  local kernel
  kernel=$(ls -1 /boot/vmlinuz-* 2>/dev/null | sort -V | tail -n 1)
  [[ -n $kernel ]] || fail "no kernel in /boot; install linux-image-amd64"
  echo "$kernel"
}

# The module files of `name` and of everything it needs, in loading order, uncompressed.
copy_modules() {
  local modules=$1 name=$2 target=$3
  local line deps=() file
  line=$(grep -E "(^|/)${name}\.ko(\.[a-z]+)?:" "$modules/modules.dep") ||
    fail "module $name not found in $modules"
  read -r -a deps <<<"${line#*:}"
  local order=()
  for ((i = ${#deps[@]} - 1; i >= 0; i--)); do order+=("${deps[i]}"); done
  order+=("${line%%:*}")
  for file in "${order[@]}"; do
    local base
    base=$(basename "$file")
    case $base in
      *.ko.xz) xz -dc "$modules/$file" >"$target/${base%.xz}" ;;
      *.ko.zst) zstd -qdc "$modules/$file" >"$target/${base%.zst}" ;;
      *.ko.gz) gzip -dc "$modules/$file" >"$target/${base%.gz}" ;;
      *) cp "$modules/$file" "$target/$base" ;;
    esac
    echo "${base%%.ko*}.ko" >>"$target/order"
  done
}

# Every shared library the program needs, and the dynamic loader, at their own paths.
copy_libraries() {
  local program=$1 target=$2
  ldd "$program" | awk '/=> \// { print $3 } /^[ \t]*\/[^ ]*ld-linux/ { print $1 }' |
    while read -r library; do
      mkdir -p "$target$(dirname "$library")"
      cp -L "$library" "$target$library"
    done
}

write_init() {
  cat >"$1" <<'INIT'
#!/bin/busybox sh
/bin/busybox --install -s /bin
export PATH=/bin TZ=UTC LD_LIBRARY_PATH=/lib/x86_64-linux-gnu:/usr/lib/x86_64-linux-gnu
mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev
uptime_s() { cut -d' ' -f1 /proc/uptime; }
echo "e2e-guest: booted at $(uptime_s) s"
for module in $(cat /modules/order); do insmod "/modules/$module"; done
chip=""
tick=0
while [ -z "$chip" ] && [ $tick -lt @USB_WAIT_TICKS@ ]; do
  sleep 0.1
  tick=$((tick + 1))
  chip=$(grep -l 0403 /sys/bus/usb/devices/*/idVendor 2>/dev/null | head -n 1)
done
echo "e2e-guest: chip ${chip:-missing} at $(uptime_s) s"
set -- /e2e/files/*.swi
/e2e/vemrak2-e2e-scenario --usb --picture /tmp/picture.bmp "$@"
echo "e2e-guest: scenario exit $? at $(uptime_s) s"
poweroff -f
INIT
  sed -i "s/@USB_WAIT_TICKS@/$((usb_wait_s * 10))/" "$1"
  chmod +x "$1"
}

# The guest's whole file system: busybox, the program with its libraries, the USB host modules
# (and not ftdi_sio, so that nothing else holds the chip), the init script and the files.
build_initramfs() {
  local kernel=$1 image=$2
  local guest=$work/guest version
  version=${kernel#/boot/vmlinuz-}
  mkdir -p "$guest"/{bin,dev,proc,sys,tmp,modules,e2e/files}
  cp "$(command -v busybox)" "$guest/bin/busybox"
  cp "$scenario" "$guest/e2e/"
  copy_libraries "$scenario" "$guest"
  copy_modules "/lib/modules/$version" xhci-pci "$guest/modules"
  cp -p "$work/files/"*.swi "$guest/e2e/files/"
  write_init "$guest/init"
  [[ -z $(find "$guest" -name 'ftdi_sio*') ]] || fail "ftdi_sio must stay out of the guest"
  (cd "$guest" && find . | cpio -o -H newc --quiet) >"$image"
}

stage_files() {
  mkdir -p "$work/files"
  cp "$root/examples/"*.swi "$work/files/"
  touch -d "$file_date" "$work/files/"*.swi
}

run_reference() {
  (cd "$work" && LC_ALL=C TZ=UTC "$scenario" --simulated --memory-out reference.mem \
    --picture reference.bmp files/*.swi) >"$work/reference.log" 2>&1 ||
    fail "the scenario fails on the simulated instrument: $(tail -n 3 "$work/reference.log")"
}

start_server() {
  "$server" --port 0 --memory-out "$work/usb.mem" --log "$work/server.log" \
    --idle-timeout $((qemu_timeout_s + 30)) >"$work/server.out" 2>"$work/server.err" &
  server_pid=$!
  for ((i = 0; i < server_start_timeout_s * 10; i++)); do
    port=$(sed -n 's/.*listening on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$work/server.out")
    [[ -n $port ]] && return 0
    sleep 0.1
  done
  fail "vemrak2-sim-server did not start listening"
}

run_guest() {
  local kernel=$1 image=$2
  timeout --kill-after=5 "$qemu_timeout_s" qemu-system-x86_64 \
    -machine q35,accel=tcg -cpu max -smp 1 -m 512 -nographic -no-reboot -nodefaults \
    -serial stdio -kernel "$kernel" -initrd "$image" \
    -append 'console=ttyS0 quiet panic=-1' \
    -device qemu-xhci,id=usb0 \
    -chardev "socket,id=c0,host=127.0.0.1,port=$port" \
    -device usb-serial,bus=usb0.0,chardev=c0,serial=VEMRAK2E2E \
    </dev/null >"$work/console.log" 2>&1 &
  qemu_pid=$!
  local status=0
  wait "$qemu_pid" || status=$?
  qemu_pid=""
  ((status != 124)) || fail "the guest did not finish within $qemu_timeout_s s"
}

stop_server() {
  stop_process "$server_pid"
  wait "$server_pid" 2>/dev/null || true
  server_pid=""
}

picture_digest() { sed -n 's/^e2e: picture sha256 \([0-9a-f]*\).*/\1/p' "$1" | tr -d '\r'; }

check_results() {
  grep -q '^e2e-scenario: PASS' "$work/console.log" || fail "the scenario failed in the guest"
  [[ -s $work/usb.mem ]] || fail "the simulated instrument wrote no memory"
  cmp -s "$work/reference.mem" "$work/usb.mem" ||
    fail "the instrument's memory differs from the simulated run"
  sed 's/ key=[0-9A-F]*//' "$work/server.log" | diff -u "$here/expected-commands.txt" - \
    >"$work/commands.diff" || fail "the instrument saw other commands: $(cat "$work/commands.diff")"
  local expected actual
  expected=$(picture_digest "$work/reference.log")
  actual=$(picture_digest "$work/console.log")
  [[ -n $expected && $expected == "$actual" ]] ||
    fail "the captured picture differs from the simulated run ($actual, expected $expected)"
}

main() {
  require_tools
  local kernel image=$work/initramfs.cpio
  kernel=$(newest_kernel)
  stage_files
  run_reference
  build_initramfs "$kernel" "$image"
  start_server
  log "booting $(basename "$kernel") with a $(du -m "$image" | cut -f1) MB initramfs"
  run_guest "$kernel" "$image"
  stop_server
  grep -E '^e2e(-guest)?: ' "$work/console.log" | tr -d '\r' >&2 || true
  check_results
  echo "e2e-usb: PASS ($(elapsed) s)"
}

main
