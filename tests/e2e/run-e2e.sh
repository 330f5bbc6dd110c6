#!/usr/bin/env bash
# End-to-end test of the real USB path, without hardware. A small Linux guest boots under QEMU
# (no KVM needed) with three emulated FTDI chips (usb-serial, 0403:6001), all bound to the kernel's
# ftdi_sio driver so that all start with serial ports, as on a desk. Chip 0 (serial FOREIGN01)
# is some other device: its serial side is a file on the host, and a guest process holds its
# tty open and writes to it all along. Chip 1 (serial VEMRAK2E2E) is the instrument: its serial
# side is a TCP socket on which vemrak2-sim-server answers as the loader. Chip 2 (serial
# VEMRAK2E2F) is a second instrument, another vemrak2-sim-server with a serial number of its own,
# so that a set of instruments is loaded at once (load --device all). Inside the guest,
# vemrak2-e2e-scenario drives the instrument through libftdi and libusb: enumeration, opening,
# settings and byte-exact traffic both ways (the emulation has no timing or flow control, so
# timing is not tested); its captured picture must match the same scenario run on the host
# against the simulated instrument in-process. Then the command-line tool runs in the guest as
# users run it, each command a process of its own that opens the chip afresh: vemrak2 devices,
# info, load (all example files), contents, verify, dump, reset, screen (naming the chip by its USB
# port), doctor and load --device all, each checked for exit status 0 and its output (the dumped
# image must be the built one, both instruments verified); devices must name the foreign chip as
# in use by its holder. The holder must keep its open, working port throughout (every write accepted, its
# descriptor still the live tty, stty on it working afterwards, its bytes arriving on the host),
# and after the tools have ended every chip must have its tty again. At the end each
# instrument's memory must be the image `vemrak2 image build` makes on the host from the same
# files followed by erased memory, the picture vemrak2 saved must be a 1420x780 BMP equal to the
# simulated capture, and the commands the instrument received must be those of
# expected-commands.txt, session keys aside.
#
# Usage: tests/e2e/run-e2e.sh [BUILD_DIR]   (default: build). Prints one PASS or FAIL line.
# Set VEMRAK_E2E_KEEP=1 to keep the work folder for a look afterwards. Sourced, it only defines
# its functions (start_test.sh tests the start of the servers that way).
set -euo pipefail

readonly here=$(cd "$(dirname "$0")" && pwd)
readonly root=$(cd "$here/../.." && pwd)
readonly build=$(cd "${1:-$root/build}" && pwd)
readonly scenario="$build/tests/e2e/vemrak2-e2e-scenario"
readonly server="$build/src/sim/vemrak2-sim-server"
readonly vemrak2="$build/src/cli/vemrak2"
readonly qemu_timeout_s=150
# The initramfs stays in the guest's memory beside the programs; a sanitizer build's programs
# and their quarantine need room beside it.
readonly guest_memory_mb=1024
# Each program in the guest, so that one that hangs still leaves the others their turn.
readonly guest_command_timeout_s=30
readonly server_start_timeout_s=${VEMRAK_E2E_START_TIMEOUT_S:-10}
readonly server_stop_timeout_s=10
readonly usb_wait_s=30
readonly file_date='2021-06-01 12:00:00 UTC'
readonly page_size=256
# 142x78 dots of 10x10 pixels each.
readonly picture_width=1420 picture_height=780
# What the loader's memory holds wherever nothing was written since the last erase.
readonly erased_byte='\377'

started=""
work=""
qemu_pid=""
# Every server started, recorded the moment it starts, so that the EXIT trap stops it whatever
# fails next.
server_pids=()
failed_checks=()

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
  stop_servers
  [[ -n $work ]] || return 0
  if [[ -n ${VEMRAK_E2E_KEEP:-} ]]; then
    log "work folder kept: $work"
  else
    rm -rf "$work"
  fi
}
# An exit with the summary line, so that the EXIT trap stops QEMU and the server however the test
# is interrupted.
interrupted() {
  echo "e2e-usb: FAIL ($(elapsed) s): interrupted"
  exit "$1"
}

# The work folder, and the traps that stop what was started and remove it however the test ends.
setup() {
  started=$(date +%s.%N)
  work=$(mktemp -d /tmp/vemrak2-e2e.XXXXXX)
  trap cleanup EXIT
  trap 'interrupted 130' INT
  trap 'interrupted 143' TERM
}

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
  [[ -x $scenario && -x $server && -x $vemrak2 ]] ||
    fail "build first: $scenario, $server and $vemrak2 are needed"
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
    # A module that an earlier one needed too is loaded once.
    grep -qx "${base%%.ko*}.ko" "$target/order" 2>/dev/null && continue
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

# The other program on the foreign chip: it holds the tty open and writes a numbered line to it
# every 0.2 s, saying at once when a write fails, until /tmp/stop-holder appears.
write_holder() {
  cat >"$1" <<'HOLDER'
#!/bin/busybox sh
exec 3<>"/dev/$1" || exit 1
n=0
while [ ! -e /tmp/stop-holder ]; do
  n=$((n + 1))
  echo "tick $n" >&3 || echo "e2e-holder: write $n failed"
  sleep 0.2 3>&-
done
echo "e2e-holder: $n writes"
HOLDER
  chmod +x "$1"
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
# The tty that ftdi_sio made for the chip with USB serial string $1, if any.
tty_of() {
  for chip in /sys/bus/usb/devices/*; do
    [ "$(cat "$chip/serial" 2>/dev/null)" = "$1" ] || continue
    for port in "$chip":1.0/ttyUSB*; do [ -d "$port" ] && basename "$port"; done
  done
}
foreign=""
loader=""
second=""
tick=0
while { [ -z "$foreign" ] || [ -z "$loader" ] || [ -z "$second" ]; } &&
  [ $tick -lt @USB_WAIT_TICKS@ ]; do
  sleep 0.1
  tick=$((tick + 1))
  foreign=$(tty_of FOREIGN01)
  loader=$(tty_of VEMRAK2E2E)
  second=$(tty_of VEMRAK2E2F)
done
echo "e2e-guest: ttys foreign ${foreign:-missing}, loader ${loader:-missing}, second \
${second:-missing} at $(uptime_s) s"
/e2e/hold-port "$foreign" &
holder=$!
echo "e2e-guest: holder pid $holder"
sleep 0.5
cd /tmp
set -- /e2e/files/*.swi
timeout @COMMAND_TIMEOUT@ /e2e/vemrak2-e2e-scenario --usb --loader-index 1 \
  --picture /tmp/picture.bmp "$@"
echo "e2e-guest: scenario exit $? at $(uptime_s) s"
# One vemrak2 command: its output goes to the console as "e2e-out STEP: " lines, then its exit
# status and seconds taken as "e2e-exit STEP: STATUS SECONDS", for the host to check.
vemrak2() {
  step=$1
  vemrak2_as "$step" "$@"
}
# The same, its step named apart from its command.
vemrak2_as() {
  step=$1
  shift
  begin=$(uptime_s)
  timeout @COMMAND_TIMEOUT@ /e2e/vemrak2 "$@" >/tmp/out 2>&1
  status=$?
  sed "s/^/e2e-out $step: /" /tmp/out
  seconds=$(awk -v a="$begin" -v b="$(uptime_s)" 'BEGIN { printf "%.2f", b - a }')
  echo "e2e-exit $step: $status $seconds"
}
vemrak2 devices
vemrak2 info
vemrak2 load "$@"
vemrak2 contents
vemrak2 verify "$@"
vemrak2 dump -o /tmp/dump.img
echo "e2e-file dump.img: $(sha256sum </tmp/dump.img | cut -d' ' -f1)"
vemrak2 reset
vemrak2 screen --device usb:1-2 -o /tmp/shot
vemrak2 doctor
vemrak2_as load-all load --device all "$@"
# The holder's port: still the live tty, and usable. The shell moves its descriptor while sleep
# runs without it, so it is looked for by what it points at.
holder_fd=""
for fd in /proc/$holder/fd/*; do
  case $(readlink "$fd") in "/dev/$foreign"*) holder_fd=$fd ;; esac
done
echo "e2e-holder-fd: $(readlink "$holder_fd")"
stty -F "$holder_fd" >/dev/null 2>&1
echo "e2e-holder-stty: $?"
echo "e2e-ttys-after: foreign $(tty_of FOREIGN01), loader $(tty_of VEMRAK2E2E), second \
$(tty_of VEMRAK2E2F)"
touch /tmp/stop-holder
wait $holder
# The picture stays in the guest: its digest and its header travel instead.
digest=$(sha256sum </tmp/shot.bmp | cut -d' ' -f1)
echo "e2e-file shot.bmp: $digest $(od -An -tx1 -N26 /tmp/shot.bmp | tr -d ' \n')"
echo "e2e-guest: vemrak2 done at $(uptime_s) s"
poweroff -f
INIT
  sed -i -e "s/@USB_WAIT_TICKS@/$((usb_wait_s * 10))/" \
    -e "s/@COMMAND_TIMEOUT@/$guest_command_timeout_s/" "$1"
  chmod +x "$1"
}

# The guest's whole file system: busybox, the programs with their libraries, the USB host modules
# and the kernel's FTDI serial driver, the init script, the holder and the files.
build_initramfs() {
  local kernel=$1 image=$2
  local guest=$work/guest version
  version=${kernel#/boot/vmlinuz-}
  mkdir -p "$guest"/{bin,dev,proc,sys,tmp,modules,e2e/files}
  cp "$(command -v busybox)" "$guest/bin/busybox"
  # Without their debugging sections: a sanitizer build's programs would not fit the guest's
  # memory otherwise.
  strip --strip-debug -o "$guest/e2e/$(basename "$scenario")" "$scenario"
  strip --strip-debug -o "$guest/e2e/$(basename "$vemrak2")" "$vemrak2"
  copy_libraries "$scenario" "$guest"
  copy_libraries "$vemrak2" "$guest"
  copy_modules "/lib/modules/$version" xhci-pci "$guest/modules"
  copy_modules "/lib/modules/$version" ftdi_sio "$guest/modules"
  cp -p "$work/files/"*.swi "$guest/e2e/files/"
  write_init "$guest/init"
  write_holder "$guest/e2e/hold-port"
  (cd "$guest" && find . | cpio -o -H newc --quiet) >"$image"
}

stage_files() {
  mkdir -p "$work/files"
  cp "$root/examples/"*.swi "$work/files/"
  touch -d "$file_date" "$work/files/"*.swi
}

# On the host: the scenario on the simulated instrument, for its picture and for the loader's
# identity and memory size, and the image of the files as vemrak2 builds it. The guest's globs
# sort as in the C locale, so these do too.
run_reference() {
  (cd "$work" && LC_ALL=C TZ=UTC "$scenario" --simulated --memory-out reference.mem \
    --picture reference.bmp files/*.swi) >"$work/reference.log" 2>&1 ||
    fail "the scenario fails on the simulated instrument: $(tail -n 3 "$work/reference.log")"
  (cd "$work" && LC_ALL=C TZ=UTC "$vemrak2" image build --page-size "$page_size" -o image.bin \
    files/*.swi) >"$work/image.log" 2>&1 ||
    fail "vemrak2 image build fails on the host: $(tail -n 3 "$work/image.log")"
  # What contents must list: the same files loaded into the simulated instrument in-process.
  local state=(--simulate --simulate-state "$work/simulated.bin")
  (cd "$work" && LC_ALL=C TZ=UTC "$vemrak2" "${state[@]}" load files/*.swi &&
    LC_ALL=C TZ=UTC "$vemrak2" "${state[@]}" contents) >"$work/contents.log" 2>&1 ||
    fail "vemrak2 contents fails on the simulated instrument: $(tail -n 3 "$work/contents.log")"
}

# The image vemrak2 dump saved in the guest: byte for byte the image vemrak2 image build makes.
check_dump() {
  local digest expected
  digest=$(sed -n 's/^e2e-file dump\.img: \([0-9a-f]*\)$/\1/p' "$work/console.txt")
  expected=$(sha256sum <"$work/image.bin" | cut -d' ' -f1)
  if [[ -n $digest && $digest == "$expected" ]]; then
    check_ok "dumped image" "the image of vemrak2 image build, sha256 ${digest:0:12}"
  else
    check_failed "dumped image" "sha256 ${digest:-missing}, the built image's $expected"
  fi
}

# start_server NAME SERIAL: a simulated instrument on a free port; its files are NAME.*, its port
# is left in server_port.
start_server() {
  local name=$1 serial=$2 out=$work/$1.out pid
  # The file exists before the server starts: the redirection below is made by the background
  # child, which a busy machine may not have run yet when the loop first reads the file.
  : >"$out"
  "$server" --port 0 --page-size "$page_size" --serial "$serial" --memory-out "$work/$name.mem" \
    --log "$work/$name.log" \
    --idle-timeout $((qemu_timeout_s + 30)) >"$out" 2>"$work/$name.err" &
  pid=$!
  server_pids+=("$pid")
  for ((i = 0; i < server_start_timeout_s * 10; i++)); do
    server_port=$(sed -n 's/.*listening on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$out")
    [[ -n $server_port ]] && return 0
    kill -0 "$pid" 2>/dev/null ||
      fail "vemrak2-sim-server $serial ended before it listened: $(tail -n 3 "$work/$name.err")"
    sleep 0.1
  done
  fail "vemrak2-sim-server $serial did not start listening within $server_start_timeout_s s"
}

start_servers() {
  start_server server 1962042A
  port=$server_port
  start_server second 1962042B
  second_port=$server_port
}

run_guest() {
  local kernel=$1 image=$2
  timeout --kill-after=5 "$qemu_timeout_s" qemu-system-x86_64 \
    -machine q35,accel=tcg -cpu max -smp 1 -m "$guest_memory_mb" -nographic -no-reboot -nodefaults \
    -serial stdio -kernel "$kernel" -initrd "$image" \
    -append 'console=ttyS0 quiet panic=-1' \
    -device qemu-xhci,id=usb0 \
    -chardev "file,id=c1,path=$work/foreign.out" \
    -device usb-serial,bus=usb0.0,port=1,chardev=c1,serial=FOREIGN01 \
    -chardev "socket,id=c0,host=127.0.0.1,port=$port" \
    -device usb-serial,bus=usb0.0,port=2,chardev=c0,serial=VEMRAK2E2E \
    -chardev "socket,id=c2,host=127.0.0.1,port=$second_port" \
    -device usb-serial,bus=usb0.0,port=3,chardev=c2,serial=VEMRAK2E2F \
    </dev/null >"$work/console.log" 2>&1 &
  qemu_pid=$!
  local status=0
  wait "$qemu_pid" || status=$?
  qemu_pid=""
  ((status != 124)) || fail "the guest did not finish within $qemu_timeout_s s"
}

stop_servers() {
  local pid
  for pid in "${server_pids[@]}"; do
    stop_process "$pid"
    wait "$pid" 2>/dev/null || true
  done
  server_pids=()
}

picture_digest() { sed -n 's/^e2e: picture sha256 \([0-9a-f]*\).*/\1/p' "$1"; }

check_ok() { log "ok   $1: $2"; }

check_failed() {
  log "FAIL $1: $2"
  failed_checks+=("$1")
}

# What a guest program's exit status says; busybox timeout stops it with SIGTERM.
exit_text() {
  case $1 in
    "") echo "it did not finish" ;;
    143) echo "exit status 143: stopped after $guest_command_timeout_s s" ;;
    *) echo "exit status $1" ;;
  esac
}

# The scenario passed in the guest and captured what the simulated run captured.
check_scenario() {
  local status
  status=$(sed -n 's/^e2e-guest: scenario exit \([0-9]*\).*/\1/p' "$work/console.txt")
  if [[ $status == 0 ]] && grep -q '^e2e-scenario: PASS' "$work/console.txt"; then
    check_ok scenario "passed in the guest"
  else
    check_failed scenario "did not pass in the guest ($(exit_text "$status"))"
  fi
  local expected actual
  expected=$(picture_digest "$work/reference.log")
  actual=$(picture_digest "$work/console.txt")
  if [[ -n $expected && $expected == "$actual" ]]; then
    check_ok "scenario picture" "equal to the simulated run's"
  else
    check_failed "scenario picture" "sha256 ${actual:-missing}, the simulated run's $expected"
  fi
}

# One vemrak2 command run in the guest: exit status 0 and exactly the output expected (given on
# standard input), its progress lines aside. The ok line shows `summary`, else the last line.
check_vemrak2() {
  local step=$1 summary=${2:-} expected exit_line status seconds output
  expected=$(cat)
  exit_line=$(sed -n "s/^e2e-exit $step: //p" "$work/console.txt")
  read -r status seconds <<<"$exit_line" || true
  output=$(sed -n "s/^e2e-out $step: //p" "$work/console.txt" |
    grep -Ev '^(Writing|Reading back): ' || true)
  if [[ $status != 0 ]]; then
    check_failed "vemrak2 $step" "$(exit_text "$status")"
  elif [[ $output != "$expected" ]]; then
    check_failed "vemrak2 $step" "other output than expected"
  else
    check_ok "vemrak2 $step" "${summary:-$(tail -n 1 <<<"$output")} ($seconds s)"
    return 0
  fi
  diff -u --label expected --label guest <(echo "$expected") <(echo "$output") >&2 || true
}

# The last loads were vemrak2's, on memory the scenario had erased and on the second
# instrument's fresh memory: the image, then erased memory, on each.
check_memory() {
  local image_size memory_size difference name
  image_size=$(stat -c %s "$work/image.bin")
  memory_size=$(stat -c %s "$work/reference.mem")
  {
    cat "$work/image.bin"
    head -c $((memory_size - image_size)) /dev/zero | tr '\0' "$erased_byte"
  } >"$work/expected.mem"
  for name in server second; do
    if [[ ! -s $work/$name.mem ]]; then
      check_failed "memory ($name)" "the simulated instrument wrote no memory"
    elif difference=$(cmp "$work/expected.mem" "$work/$name.mem" 2>&1); then
      check_ok "memory ($name)" "the $image_size-byte image of vemrak2 image build, then erased \
memory to $memory_size bytes"
    else
      check_failed "memory ($name)" "not the image of vemrak2 image build then erased memory: \
$difference"
    fi
  done
}

# load --device all: the held chip left alone, both instruments loaded side by side and verified.
check_load_all() {
  local exit_line status seconds output
  exit_line=$(sed -n "s/^e2e-exit load-all: //p" "$work/console.txt")
  read -r status seconds <<<"$exit_line" || true
  output=$(sed -n "s/^e2e-out load-all: //p" "$work/console.txt")
  if [[ $status != 0 ]]; then
    check_failed "vemrak2 load --device all" "$(exit_text "$status")"
  elif ! grep -qx "2 instruments: 1962042A (FTDI device 1), 1962042B (FTDI device 2)" \
    <<<"$output"; then
    check_failed "vemrak2 load --device all" "not the two instruments"
  elif ! grep -q "^FTDI device 0 (.*) was left alone: " <<<"$output"; then
    check_failed "vemrak2 load --device all" "the held chip is not named as left alone"
  elif ! grep -qE "^1962042A  1 +verified " <<<"$output" ||
    ! grep -qE "^1962042B  2 +verified " <<<"$output"; then
    check_failed "vemrak2 load --device all" "not both verified"
  else
    check_ok "vemrak2 load --device all" "both instruments verified ($seconds s)"
    return 0
  fi
  echo "$output" >&2
}

# The little-endian 32-bit number at byte $2 of the hex digits $1.
hex_u32() {
  local hex=$1 at=$(($2 * 2))
  echo $((16#${hex:at + 6:2}${hex:at + 4:2}${hex:at + 2:2}${hex:at:2}))
}

# The picture vemrak2 saved: a BMP ("BM", width at byte 18, height at byte 22) of the screen's
# size, byte for byte the simulated capture.
check_picture() {
  local line digest header expected width height
  line=$(sed -n 's/^e2e-file shot\.bmp: //p' "$work/console.txt")
  read -r digest header <<<"$line" || true
  expected=$(sha256sum <"$work/reference.bmp" | cut -d' ' -f1)
  if [[ ${#header} != 52 || ${header:0:4} != 424d ]]; then
    check_failed picture "/tmp/shot.bmp in the guest is no BMP (header '$header')"
    return 0
  fi
  width=$(hex_u32 "$header" 18)
  height=$(hex_u32 "$header" 22)
  if ((width != picture_width || height != picture_height)); then
    check_failed picture "a ${width}x$height BMP, expected ${picture_width}x$picture_height"
  elif [[ $digest != "$expected" ]]; then
    check_failed picture "a ${width}x$height BMP, but other bytes than the simulated capture"
  else
    check_ok picture "/tmp/shot.bmp is a ${width}x$height BMP equal to the simulated capture"
  fi
}

# expected-commands.txt: one request a line as the server logs it, session keys left out; lines
# starting with "#" only say which program sent what follows.
check_commands() {
  if sed 's/ key=[0-9A-F]*//' "$work/server.log" |
    diff -u --label expected-commands.txt --label server.log \
      <(grep -v '^#' "$here/expected-commands.txt") - >"$work/commands.diff"; then
    check_ok commands "the $(wc -l <"$work/server.log") requests of expected-commands.txt"
  else
    check_failed commands "the instrument saw other requests than expected-commands.txt"
    cat "$work/commands.diff" >&2
  fi
}

# The foreign chip's holder kept its open, working port: every write accepted, its descriptor
# still the live tty afterwards with stty working on it, and its lines arrived on the host.
check_holder() {
  local tty=$1 writes descriptor stty_status last
  writes=$(sed -n 's/^e2e-holder: \([0-9]*\) writes$/\1/p' "$work/console.txt")
  descriptor=$(sed -n 's/^e2e-holder-fd: //p' "$work/console.txt")
  stty_status=$(sed -n 's/^e2e-holder-stty: //p' "$work/console.txt")
  # The tty turns each newline into CR LF on the way out.
  last=$(tr -d '\r' <"$work/foreign.out" | grep -a '^tick ' | tail -n 1 | cut -d' ' -f2)
  if grep -q '^e2e-holder: write .* failed' "$work/console.txt"; then
    check_failed holder "writes to /dev/$tty failed: $(grep -c '^e2e-holder: write' \
      "$work/console.txt") times"
  elif [[ -z $writes || $writes == 0 ]]; then
    check_failed holder "the holder did not report its writes"
  elif [[ $descriptor != "/dev/$tty" ]]; then
    check_failed holder "its descriptor points at '$descriptor', not /dev/$tty"
  elif [[ $stty_status != 0 ]]; then
    check_failed holder "stty on its descriptor failed (status ${stty_status:-missing})"
  elif [[ $last != "$writes" ]]; then
    check_failed holder "$writes lines written, the host received up to '${last:-none}'"
  else
    check_ok holder "/dev/$tty stayed open and working: $writes lines written, all received"
  fi
}

# After the tools have ended, both chips have their serial ports again.
check_given_back() {
  local line
  line=$(sed -n 's/^e2e-ttys-after: //p' "$work/console.txt")
  if [[ $line =~ ^foreign\ ttyUSB[0-9]+,\ loader\ ttyUSB[0-9]+,\ second\ ttyUSB[0-9]+$ ]]; then
    check_ok "given back" "$line"
  else
    check_failed "given back" "after the tools: '${line:-nothing}'"
  fi
}

# vemrak2 doctor: exit 0, the held chip named with its holder, and the verdict naming the loader.
check_doctor() {
  local tty=$1 holder=$2 serial=$3 exit_line status seconds output verdict
  exit_line=$(sed -n "s/^e2e-exit doctor: //p" "$work/console.txt")
  read -r status seconds <<<"$exit_line" || true
  output=$(sed -n "s/^e2e-out doctor: //p" "$work/console.txt")
  verdict="verdict: a loader can be reached on FTDI device 1 (--device serial:$serial)"
  if [[ $status != 0 ]]; then
    check_failed "vemrak2 doctor" "$(exit_text "$status")"
  elif ! grep -qxF "  kernel driver: ftdi_sio, serial port /dev/$tty, held by hold-port (pid \
$holder)" <<<"$output"; then
    check_failed "vemrak2 doctor" "the held chip is not named with its holder"
  elif [[ $(tail -n 1 <<<"$output") != "$verdict" ]]; then
    check_failed "vemrak2 doctor" "last line '$(tail -n 1 <<<"$output")'"
  else
    check_ok "vemrak2 doctor" "$verdict ($seconds s)"
    return 0
  fi
  echo "$output" >&2
}

check_results() {
  local identity version serial files=("$work"/files/*.swi) image_size page_count loader
  local foreign_tty holder
  identity=$(sed -n 's|^e2e: ok *poll: index 0, M/V \([^,]*\), S/N \([0-9A-F]*\) .*|\1 \2|p' \
    "$work/reference.log")
  read -r version serial <<<"$identity" || true
  [[ -n $serial ]] || fail "no loader identity in the simulated run's log"
  foreign_tty=$(sed -n 's/^e2e-guest: ttys foreign \(ttyUSB[0-9]*\), .*/\1/p' "$work/console.txt")
  holder=$(sed -n 's/^e2e-guest: holder pid \([0-9]*\)$/\1/p' "$work/console.txt")
  [[ -n $foreign_tty && -n $holder ]] || fail "the foreign chip got no tty, or no holder started"
  image_size=$(stat -c %s "$work/image.bin")
  page_count=$(((image_size + page_size - 1) / page_size))
  loader="Loader on FTDI device 1: serial $serial, version $version"

  check_scenario
  check_vemrak2 devices "device 0 in use, device 1 the loader" <<EXPECTED
0: in use by another program, left alone: /dev/$foreign_tty is held by hold-port (pid $holder); \
names: 0, ftdi:FOREIGN01, usb:1-1
1: loader, serial $serial, version $version; names: 1, serial:$serial, ftdi:VEMRAK2E2E, usb:1-2
2: loader, serial 1962042B, version $version; names: 2, serial:1962042B, ftdi:VEMRAK2E2F, usb:1-3
EXPECTED
  check_vemrak2 info "device 1, serial $serial, version $version" <<EXPECTED
device:  1
serial:  $serial
version: $version
EXPECTED
  check_vemrak2 load <<EXPECTED
$loader
Loaded ${#files[@]} files: $image_size bytes in $page_count pages of $page_size bytes, written and \
verified.
EXPECTED
  check_vemrak2 contents "${#files[@]} files listed as on the simulated instrument" <<EXPECTED
$loader
$(sed -n '/^image: /,$p' "$work/contents.log")
EXPECTED
  check_vemrak2 verify <<EXPECTED
$loader
Verified ${#files[@]} files: the instrument holds exactly their image, $image_size bytes in \
$page_count pages of $page_size bytes.
EXPECTED
  check_vemrak2 dump <<EXPECTED
$loader
Saved $image_size bytes of the instrument's memory in /tmp/dump.img.
EXPECTED
  check_dump
  check_vemrak2 reset <<EXPECTED
$loader
Reset the loader's communication.
EXPECTED
  check_vemrak2 screen <<EXPECTED
$loader
Saved the screen as /tmp/shot.bmp (${picture_width}x$picture_height pixels).
EXPECTED
  check_doctor "$foreign_tty" "$holder" "$serial"
  check_load_all
  check_holder "$foreign_tty"
  check_given_back
  check_picture
  check_memory
  check_commands
  local IFS=,
  ((${#failed_checks[@]} == 0)) || fail "failed: ${failed_checks[*]}"
}

main() {
  setup
  require_tools
  local kernel image=$work/initramfs.cpio
  kernel=$(newest_kernel)
  stage_files
  run_reference
  build_initramfs "$kernel" "$image"
  start_servers
  log "booting $(basename "$kernel") with a $(du -m "$image" | cut -f1) MB initramfs"
  run_guest "$kernel" "$image"
  stop_servers
  tr -d '\r' <"$work/console.log" >"$work/console.txt"
  grep -E '^e2e(-guest)?: ' "$work/console.txt" >&2 || true
  check_results
  echo "e2e-usb: PASS ($(elapsed) s)"
}

[[ ${BASH_SOURCE[0]} != "$0" ]] || main
