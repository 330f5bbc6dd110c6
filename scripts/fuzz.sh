#!/usr/bin/env bash
# Builds the libFuzzer targets in build-fuzz (clang 14, with AddressSanitizer and
# UndefinedBehaviorSanitizer; only the targets and the libraries they use are compiled) and runs
# each for SECONDS (default 45) on a copy of its seed corpus in fuzz/corpus. Any crash, leak, hang
# or sanitizer report fails the run; the input behind it is kept in fuzz-out/.
# Usage: scripts/fuzz.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."

readonly seconds=${1:-45}
readonly targets=(fuzz_program_files fuzz_loader_replies fuzz_image_show fuzz_unified_format fuzz_csv_rows)
# One input that runs this long is a hang: every operation is bounded by its time-outs.
readonly unit_timeout_s=20

scripts/install-deps.sh

cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++-14 -DVEMRAK_FUZZ=ON -DVEMRAK_WERROR=ON
cmake --build build-fuzz -j"$(nproc)" --target "${targets[@]}"

mkdir -p fuzz-out
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
failed=()
for target in "${targets[@]}"; do
  cp -r "fuzz/corpus/$target" "$work/$target"
  log="fuzz-out/$target.log"
  result=ok
  "build-fuzz/fuzz/$target" "$work/$target" -max_total_time="$seconds" -timeout="$unit_timeout_s" \
    -print_final_stats=1 -artifact_prefix="fuzz-out/$target-" >"$log" 2>&1 || result=FAILED
  runs=$(awk '/^stat::number_of_executed_units:/ { print $2 }' "$log")
  echo "fuzz: $target: ${runs:-?} executions in $seconds s: $result"
  if [[ $result != ok ]]; then
    failed+=("$target")
    tail -n 60 "$log" >&2
  fi
done
if ((${#failed[@]})); then
  echo "fuzz: FAILED: ${failed[*]} (inputs and logs in fuzz-out/)" >&2
  exit 1
fi
