#!/usr/bin/env bash
# Builds the whole project with AddressSanitizer and UndefinedBehaviorSanitizer in build-asan and
# runs the whole test suite under them. Any report (a leak included) fails the run, also one from
# a program that a test starts; the reports are kept in build-asan/sanitizer-reports.
# Leaks that Qt's own libraries leave at exit are suppressed by scripts/lsan-suppressions.txt.
set -euo pipefail
cd "$(dirname "$0")/.."

# Warnings are the normal build's business (scripts/build.sh): GCC warns falsely about code that
# it instruments, so here they do not stop the build.
# -O1 with line tables only: about half the compile time of -O2 -g, and reports still name the
# file and line. Debug keeps the assertions on.
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" \
  -DVEMRAK_SANITIZE=ON -DVEMRAK_WERROR=OFF "$@"
cmake --build build-asan -j"$(nproc)"

reports=$PWD/build-asan/sanitizer-reports
rm -rf "$reports"
mkdir -p "$reports"
# Tests may run tools as another user; their reports must still find a place.
chmod 1777 "$reports"
# A report ends the program with status 86, which no test expects from a program it runs.
export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:exitcode=86:log_path=$reports/asan"
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan-suppressions.txt:print_suppressions=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:exitcode=86:log_path=$reports/ubsan"

status=0
(cd build-asan && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$(nproc)") || status=$?
if compgen -G "$reports/*" >/dev/null; then
  for report in "$reports"/*; do
    echo "--- $report" >&2
    cat "$report" >&2
  done
  echo "sanitize: FAILED: sanitizer reports above" >&2
  status=1
fi
exit "$status"
