#!/usr/bin/env bash
# Runs `CI=true ./test.sh` as a new user would on a fresh Debian 12 machine:
# a minimal bookworm root made with debootstrap, this checkout's current
# commit cloned into it, nothing else installed by hand (scripts/deps.sh,
# which test.sh runs, installs the rest). It catches a package or a tool
# that the developers' machines happen to have and a fresh one lacks.
#   sudo scripts/fresh-machine.sh [folder]
# The root goes into the given folder (which must be new or empty), by
# default build/fresh-machine; it takes some 12 GB by the end, and is
# removed when every test passed (kept for a look at a failure otherwise).
# VEXIL_JOBS reaches the run inside. Everything is mounted in a mount
# namespace of the script's own, so nothing stays mounted once it ends.
set -euo pipefail
checkout=$(realpath "$(dirname "$0")/..")
root=$(realpath -m "${1:-$checkout/build/fresh-machine}")
cd "$checkout"

[[ $(id -u) -eq 0 ]] || { echo "$0: needs root rights (debootstrap, mount, chroot)" >&2; exit 2; }
if [[ -z "${VEXIL_FRESH_NAMESPACE:-}" ]]; then
  # Once more in a private mount namespace of its own.
  VEXIL_FRESH_NAMESPACE=1 exec unshare --mount --propagation private \
    "$checkout/scripts/fresh-machine.sh" "$root"
fi
if [[ -e "$root" && -n "$(ls -A "$root")" ]]; then
  echo "$0: $root is not empty; give a new folder or remove it" >&2
  exit 2
fi
if ! command -v debootstrap >/dev/null; then
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends debootstrap
fi

unmount() {
  umount -R "$root" 2>/dev/null || umount -R -l "$root" 2>/dev/null || true
}
trap unmount EXIT

started=$(date +%s)
echo "== a minimal Debian 12 root in $root"
mkdir -p "$root"
debootstrap --variant=minbase bookworm "$root" >"$root.debootstrap.log" 2>&1 || {
  tail -20 "$root.debootstrap.log" >&2
  exit 1
}
# A root of its own, as a machine's is (unshare changes its propagation),
# with the kernel's file systems a booted machine has.
mount --bind "$root" "$root"
mount -t proc proc "$root/proc"
mount --rbind /sys "$root/sys"
mount --rbind /dev "$root/dev"
# Packages that deps.sh installs start no services in the root.
printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
chmod 755 "$root/usr/sbin/policy-rc.d"

echo "== $(git rev-parse --short HEAD) cloned into /vexil"
git clone --quiet --no-checkout "$(git rev-parse --path-format=absolute --git-common-dir)" \
  "$root/vexil"
git -C "$root/vexil" checkout --quiet --detach "$(git rev-parse HEAD)"

echo "== CI=true ./test.sh${VEXIL_JOBS:+ with VEXIL_JOBS=$VEXIL_JOBS}"
status=0
chroot "$root" /usr/bin/env -i HOME=/root LANG=C.UTF-8 TERM=dumb CI=true \
  PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
  ${VEXIL_JOBS:+VEXIL_JOBS=$VEXIL_JOBS} /bin/bash -c 'cd /vexil && ./test.sh' || status=$?
minutes=$((($(date +%s) - started + 59) / 60))
if [[ $status -eq 0 ]]; then
  echo "== passed on a fresh Debian 12 root in $minutes min"
  unmount
  # Never into what might still be mounted there (the machine's /dev, /sys).
  rm -rf --one-file-system "$root" "$root.debootstrap.log"
else
  echo "== failed (status $status) on a fresh Debian 12 root after $minutes min;" \
    "the run is in $root/vexil (remove $root when done)"
fi
exit "$status"
