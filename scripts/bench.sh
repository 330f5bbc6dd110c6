#!/usr/bin/env bash
# Builds the benchmarks (Release at -O2, warnings are errors), runs them all and prints their
# figures as a Markdown table. The programs' full reports are kept in build-bench/bench-results/.
# Arguments go to the CMake configuration, as with scripts/build.sh.
# The figures are CPU time; on a shared machine run this when it is otherwise quiet.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build-bench
results="$build/bench-results"
table="$results/table.md"

# -O2, as the programs themselves are built (scripts/build.sh); GCC 12's -O3 also raises false
# -Wrestrict warnings inside std::string.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
  -DVEMRAK_BENCH=ON -DVEMRAK_WERROR=ON "$@" >/dev/null
cmake --build "$build" --target vemrak_benchmarks -j"$(nproc)"

rm -rf "$results"
mkdir -p "$results"
: >"$table"
export QT_QPA_PLATFORM=offscreen
load_before=$(cut -d' ' -f1-3 /proc/loadavg)

# run REPORT PROGRAM [ARGS...]: one benchmark program; its figures go into the table.
run() {
  local report=$1 program=$2
  shift 2
  echo "running $program $*" >&2
  "$build/bench/$program" --table_out="$table" --benchmark_out="$results/$report.json" \
    --benchmark_out_format=json "$@" >"$results/$report.txt"
}

run image_build image_build_bench
run program_check program_check_bench
run survey survey_bench
run load load_bench
run poll poll_bench
# A process for each: the peak resident memory of a process never goes down, and the idle
# window must not share its process with busy benchmarks.
run idle_poll_running window_bench --benchmark_filter='^BM_IdleWindow/poll_running/'
run idle_poll_stopped window_bench --benchmark_filter='^BM_IdleWindow/poll_stopped/'
run idle_event_loop window_bench --benchmark_filter='^BM_IdleWindow/bare_event_loop/'
run window_memory window_bench --benchmark_filter='^BM_WindowAfterLoad'
run cli cli_bench
run instruments instruments_bench

cpu_model=$(lscpu | sed -n 's/^Model name: *//p')
echo
echo "## Benchmarks"
echo
echo "$(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores ($cpu_model), load average $load_before" \
  "before the run. Times are CPU time."
echo
echo "| Figure | Value | Target | Input |"
echo "|---|---|---|---|"
cat "$table"
