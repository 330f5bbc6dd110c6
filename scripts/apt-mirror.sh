#!/usr/bin/env bash
# Prints the Debian mirror this machine's apt uses for the release SUITE (default bookworm): the
# first URI of a "deb" source for that suite, from /etc/apt/sources.list.d/*.sources (deb822) or
# the one-line lists. Fails with one line when none is configured.
# Usage: scripts/apt-mirror.sh [SUITE]   (APT_SOURCES_DIR and APT_SOURCES_LIST change where it looks)
set -euo pipefail
readonly suite=${1:-bookworm}
readonly dir=${APT_SOURCES_DIR:-/etc/apt/sources.list.d}
readonly list=${APT_SOURCES_LIST:-/etc/apt/sources.list}

# deb822 stanzas, separated by blank lines: Types, URIs and Suites fields.
from_sources() {
  awk -v suite="$suite" '
    function flush() {
      if (types ~ /(^| )deb( |$)/ && (" " suites " ") ~ (" " suite " ") && uris != "" && !found) {
        split(uris, each, " "); print each[1]; found = 1
      }
      types = ""; uris = ""; suites = ""
    }
    /^[ \t]*#/ { next }
    /^[ \t]*$/ { flush(); next }
    tolower($1) == "types:" { $1 = ""; types = $0; gsub(/^ +| +$/, "", types) }
    tolower($1) == "uris:" { $1 = ""; uris = $0; gsub(/^ +| +$/, "", uris) }
    tolower($1) == "suites:" { $1 = ""; suites = $0; gsub(/^ +| +$/, "", suites) }
    END { flush() }
  ' "$@"
}

# One-line entries: deb [options] URI SUITE COMPONENT...
from_lists() {
  awk -v suite="$suite" '
    $1 != "deb" { next }
    { i = 2; if ($i ~ /^\[/) { while ($i !~ /\]$/) i++; i++ } }
    $(i + 1) == suite { print $i; exit }
  ' "$@"
}

mirror=""
shopt -s nullglob
sources=("$dir"/*.sources)
lists=("$dir"/*.list)
[[ -f $list ]] && lists=("$list" "${lists[@]}")
((${#sources[@]})) && mirror=$(from_sources "${sources[@]}" | head -n 1)
[[ -z $mirror ]] && ((${#lists[@]})) && mirror=$(from_lists "${lists[@]}" | head -n 1)
if [[ -z $mirror ]]; then
  echo "apt-mirror: no Debian mirror for '$suite' in $list or $dir/*.sources, *.list;" \
    "add one to apt's sources first" >&2
  exit 1
fi
echo "${mirror%/}"
