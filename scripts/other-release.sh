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
# shellcheck source=scripts/release-chroot.sh
. scripts/release-chroot.sh

release_chroot_as_root "$source/scripts/other-release.sh" "$@"
release_chroot_other "${1:-}"
other=$chroot_other

started=$(date +%s)
step_started=$started
# Prints how long the step that just ended took, and the whole run so far.
step_done() {
    local now
    now=$(date +%s)
    printf 'other-release: %s: %d s (%d s in all)\n' "$1" $((now - step_started)) $((now - started))
    step_started=$now
}

tarball=$(release_chroot_tarball "$other-lane" git,ca-certificates)
step_done "the $other chroot ready"

release_chroot_unpack "$tarball"
root=$chroot_root
# A fresh clone of the commit checked out here, as a newcomer has it.
head=$(git -C "$source" rev-parse HEAD)
git clone --quiet --no-checkout "$source" "$root/root/torres-de-telvo"
git -C "$root/root/torres-de-telvo" fetch --quiet "$source" "$head"
git -C "$root/root/torres-de-telvo" checkout --quiet --detach "$head"
step_done "the chroot unpacked, $head cloned into it"

# The two commands, as root, each timed. With --offline, in a network
# namespace of its own that has no way out.
inside() {
    release_chroot_run "$root" "$@"
}

inside -- bash -c 'cd /root/torres-de-telvo && TELVO_NO_WINDOW=1 bash scripts/setup.sh run'
step_done "setup.sh run on $other"
inside -- bash -c 'cd /root/torres-de-telvo && bash scripts/setup.sh test'
step_done "setup.sh test on $other"
# The second time, offline: nothing may be fetched or installed, and both pass.
# The test command runs every test again, as a user's second run does: the
# network cut shows that none of it needs the network.
offline() {
    local command=$1 log
    log=$(mktemp)
    if ! inside --offline -- bash -c "cd /root/torres-de-telvo && $command" 2>&1 | tee "$log"; then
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
