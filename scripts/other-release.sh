#!/usr/bin/env bash
# The README's two commands on the other stable Debian release: Debian 13
# (trixie) on a Debian 12 (bookworm) machine, Debian 12 on a Debian 13 one.
# In a clean chroot of that release, made with mmdebstrap from the archive
# this machine's own apt sources name (setup.sh deb-entries, with the other
# release's suites), a fresh git clone of HEAD builds and opens nothing
# (`TELVO_NO_WINDOW=1 bash scripts/setup.sh run`: the build, and the program
# started and ended) and then runs every test (`bash scripts/setup.sh test`),
# as a newcomer on that release would. Then both once more with the network
# cut (unshare --net): with every package in place they must ask nothing of
# apt (setup.sh says "nothing asked of apt", which is looked for) and pass
# again. Prints the time of each step.
#
#   scripts/other-release.sh [RELEASE]   RELEASE: bookworm or trixie (the one
#                                        this machine is not)
#
# Needs root (the chroot, its /proc, /dev, /dev/shm, /run and a private /tmp,
# in a mount and PID namespace of its own; run by another user, it runs itself
# again through sudo, with that user's cache) and mmdebstrap (setup.sh
# ci-deps). The minimal chroot, with git, is a tarball in
# ${XDG_CACHE_HOME:-~/.cache}/torres-de-telvo, made when missing or older than
# a week; each run unpacks a fresh copy and throws it away.
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/.."
source=$PWD

here=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
case "$here" in
bookworm) other=trixie ;;
trixie) other=bookworm ;;
*)
    echo "other-release: this machine is neither Debian 12 nor Debian 13 (${here:-no code name});" \
        "nothing to check" >&2
    exit 1
    ;;
esac
other=${1:-$other}
if [[ $other == "$here" || ($other != bookworm && $other != trixie) ]]; then
    echo "usage: $0 [bookworm|trixie], the release this machine ($here) is not" >&2
    exit 2
fi
if [[ $(id -u) -ne 0 ]]; then
    if ! command -v sudo >/dev/null 2>&1; then
        echo "other-release: run as root, or install sudo (a chroot with its own /proc, /dev and /tmp)" >&2
        exit 1
    fi
    # The caller's cache, not root's, holds the chroot's tarball.
    echo "other-release: running as root through sudo"
    exec sudo XDG_CACHE_HOME="${XDG_CACHE_HOME:-$HOME/.cache}" ${TMPDIR:+TMPDIR="$TMPDIR"} \
        bash "$source/scripts/other-release.sh" "$other"
fi

cache=${XDG_CACHE_HOME:-$HOME/.cache}/torres-de-telvo
tarball=$cache/$other-lane.tar.gz

started=$(date +%s)
step_started=$started
# Prints how long the step that just ended took, and the whole run so far.
step_done() {
    local now
    now=$(date +%s)
    printf 'other-release: %s: %d s (%d s in all)\n' "$1" $((now - step_started)) $((now - started))
    step_started=$now
}

if [[ -f $tarball && -z $(find "$tarball" -mtime +6) ]]; then
    echo "other-release: the chroot $tarball is less than a week old"
else
    entries=$(bash scripts/setup.sh deb-entries /etc/apt "$here" "$other")
    if [[ -z $entries ]]; then
        echo "other-release: no apt source for $here in /etc/apt to make a $other chroot from" >&2
        exit 1
    fi
    mkdir -p "$cache"
    sources=$cache/$other-lane.sources
    printf '%s\n' "$entries" >"$sources"
    echo "other-release: making the minbase chroot $tarball from:"
    cat "$sources"
    partial=$cache/partial-$other-lane.tar.gz
    rm -f "$partial"
    mmdebstrap --variant=minbase --include=git,ca-certificates --quiet "$other" "$partial" "$sources"
    mv "$partial" "$tarball"
    # Run through sudo, the cache stays the caller's, whose other scripts
    # (debian-package.sh) keep their chroots beside it.
    if [[ -n ${SUDO_UID:-} ]]; then
        chown "$SUDO_UID:${SUDO_GID:-$SUDO_UID}" "$cache" "$sources" "$tarball"
    fi
    step_done "the $other chroot made"
fi

root=$(mktemp -d -p "${TMPDIR:-/var/tmp}" "other-release-$other.XXXXXX")
# Whatever the mounts left: they live in the namespace below and end with it.
trap 'rm -rf --one-file-system "$root"' EXIT
tar -x -z -p -f "$tarball" -C "$root"
# A fresh clone of the commit checked out here, as a newcomer has it.
head=$(git -C "$source" rev-parse HEAD)
git clone --quiet --no-checkout "$source" "$root/root/torres-de-telvo"
git -C "$root/root/torres-de-telvo" fetch --quiet "$source" "$head"
git -C "$root/root/torres-de-telvo" checkout --quiet --detach "$head"
step_done "the chroot unpacked, $head cloned into it"

# Inside: the chroot's own /proc (its own PIDs), the machine's /dev, and a
# /dev/shm, /run and /tmp of its own; the name servers to fetch packages.
# Then the two commands, as root, each timed. With --offline, in a network
# namespace of its own that has no way out.
inside() {
    local net=()
    if [[ $1 == --offline ]]; then
        net=(--net)
        shift
    fi
    unshare --mount --pid "${net[@]}" --fork --kill-child -- bash -euo pipefail -c '
        root=$1
        shift
        mount --make-rprivate /
        mount -t proc proc "$root/proc"
        mount --rbind /dev "$root/dev"
        mount -t tmpfs -o mode=1777 tmpfs "$root/dev/shm"
        mount -t tmpfs -o mode=0755 tmpfs "$root/run"
        mount -t tmpfs -o mode=1777 tmpfs "$root/tmp"
        cp /etc/resolv.conf "$root/etc/resolv.conf"
        exec chroot "$root" /usr/bin/env -i HOME=/root TERM=dumb LANG=C.UTF-8 \
            PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin "$@"
    ' inside "$root" "$@"
}

inside bash -c 'cd /root/torres-de-telvo && TELVO_NO_WINDOW=1 bash scripts/setup.sh run'
step_done "setup.sh run on $other"
inside bash -c 'cd /root/torres-de-telvo && bash scripts/setup.sh test'
step_done "setup.sh test on $other"

# The second time, offline: nothing may be fetched or installed, and both pass.
# The test command runs every test again, as a user's second run does: the
# network cut shows that none of it needs the network.
offline() {
    local command=$1 log
    log=$(mktemp)
    if ! inside --offline bash -c "cd /root/torres-de-telvo && $command" 2>&1 | tee "$log"; then
        rm -f "$log"
        echo "other-release: '$command' failed the second time, offline, on $other" >&2
        exit 1
    fi
    if ! grep -q '^setup: all [0-9]* packages are installed; nothing asked of apt$' "$log" \
        || grep -q '^setup: installing' "$log"; then
        rm -f "$log"
        echo "other-release: '$command' asked apt for packages the second time, on $other" >&2
        exit 1
    fi
    rm -f "$log"
}
offline 'TELVO_NO_WINDOW=1 bash scripts/setup.sh run'
step_done "setup.sh run again on $other, offline, nothing asked of apt"
offline 'bash scripts/setup.sh test'
step_done "setup.sh test again on $other, offline, nothing asked of apt"
echo "other-release: $other passed: setup.sh run and setup.sh test from a fresh clone of $head," \
    "and both again offline, asking nothing of apt"
