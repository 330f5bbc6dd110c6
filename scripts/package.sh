#!/usr/bin/env bash
# Installs what is missing, builds the programs in Release and makes the Debian package
# vemrak2_<version>_amd64.deb with CPack; prints the package's path. Arguments go to the CMake
# configuration, as with scripts/build.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh >&2
build=build-package
# Debian's hardening: checked buffer functions, read-only relocations resolved at start.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG -D_FORTIFY_SOURCE=2" -DCMAKE_EXE_LINKER_FLAGS="-Wl,-z,relro,-z,now" \
  -DVEMRAK_WERROR=ON -DVEMRAK_TESTS=OFF "$@" >&2
cmake --build "$build" -j"$(nproc)" >&2
rm -f "$build"/vemrak2_*.deb
(cd "$build" && cpack -G DEB >&2)
realpath "$build"/vemrak2_*_amd64.deb
