#!/usr/bin/env bash
# Checks the Debian package as a user's machine would meet it: lintian must find no error, and
# the package must install into a clean Debian 12 root (made with debootstrap) that has only what
# the package declares, run there, and leave nothing behind when purged.
# Usage: scripts/package-check.sh PACKAGE.deb   (as root; the root comes from the mirror that this
# machine's apt uses, or VEMRAK_DEBIAN_MIRROR)
set -euo pipefail
readonly deb=$(realpath "$1")
mirror=${VEMRAK_DEBIAN_MIRROR:-}
[[ -n $mirror ]] || mirror=$("$(dirname "$0")/apt-mirror.sh" bookworm)
readonly mirror
root=$(mktemp -d /tmp/vemrak2-root.XXXXXX)
trap 'umount "$root/dev/pts" "$root/proc" 2>/dev/null || true; rm -rf "$root"' EXIT

echo "package-check: lintian" >&2
lintian --fail-on error "$deb"

echo "package-check: a clean Debian 12 root" >&2
started=$(date +%s)
debootstrap --variant=minbase bookworm "$root" "$mirror" >/dev/null
cp /etc/resolv.conf "$root/etc/resolv.conf"
mount -t proc proc "$root/proc"
mount -t devpts devpts "$root/dev/pts"
cp "$deb" "$root/tmp/vemrak2.deb"
in_root() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root "$@"; }
# The root is a scratch one: apt needs no unprivileged download user there.
apt_in_root() { in_root apt-get -o APT::Sandbox::User=root "$@"; }

echo "package-check: install, run, purge" >&2
apt_in_root update -qq
apt_in_root install -y -qq --no-install-recommends /tmp/vemrak2.deb >/dev/null
in_root vemrak2 --version
in_root sh -c 'vemrak2 --simulate load /usr/share/doc/vemrak2/examples/*.swi'
in_root sh -c 'vemrak2 --simulate verify /usr/share/doc/vemrak2/examples/*.swi'
apt_in_root purge -y -qq vemrak2 >/dev/null
left=$(cd "$root" && ls -d usr/bin/vemrak2* usr/share/doc/vemrak2 usr/share/man/man1/vemrak2* usr/share/man/man5/vemrak2* \
  usr/lib/udev/rules.d/60-vemrak2-ftdi.rules 2>/dev/null || true)
if [[ -n $left ]]; then
  echo "package-check: FAIL, left after purge: $left" >&2
  exit 1
fi
echo "package-check: PASS in $(($(date +%s) - started)) s" >&2
