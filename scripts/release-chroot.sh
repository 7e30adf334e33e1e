# Clean chroots of the other stable Debian release, made with mmdebstrap from
# the archive this machine's own apt sources name (setup.sh deb-entries, with
# the other release's suites), kept as tarballs in
# ${XDG_CACHE_HOME:-~/.cache}/torres-de-telvo. Sourced, not run, by
# scripts/other-release.sh (the README's commands on the other release) and
# scripts/build-web.sh (the browser build, Debian 13's on a Debian 12 machine).
#
#   release_chroot_other [RELEASE]        sets chroot_here and chroot_other
#   release_chroot_tarball NAME PACKAGES [deb-src]
#                                         prints the tarball NAME.tar.zst of a
#                                         minbase chroot of chroot_other with
#                                         PACKAGES (comma separated) in it,
#                                         made when missing, older than a week
#                                         or made with other packages; with
#                                         deb-src, apt in it knows the source
#                                         packages too
#   release_chroot_unpack TARBALL         unpacks the tarball in a fresh folder,
#                                         chroot_root, removed at exit
#   release_chroot_run ROOT [--offline] [--bind FROM TO]... -- COMMAND...
#                                         runs COMMAND in the chroot ROOT; with
#                                         --offline, with the network cut
#   release_chroot_as_root SCRIPT ARGS... runs SCRIPT again through sudo when
#                                         not root, with the caller's cache
#
# Needs root (the chroot, its /proc, /dev, /dev/shm, /run and a private /tmp,
# in a mount and PID namespace of its own), mmdebstrap and zstd (setup.sh
# ci-deps).

release_chroot_cache=${XDG_CACHE_HOME:-$HOME/.cache}/torres-de-telvo

release_chroot_as_root() {
    [[ $(id -u) -eq 0 ]] && return 0
    if ! command -v sudo >/dev/null 2>&1; then
        echo "$0: run as root, or install sudo (a chroot with its own /proc, /dev and /tmp)" >&2
        exit 1
    fi
    # The caller's cache, not root's, holds the chroot's tarball.
    echo "$0: running as root through sudo" >&2
    exec sudo XDG_CACHE_HOME="${XDG_CACHE_HOME:-$HOME/.cache}" ${TMPDIR:+TMPDIR="$TMPDIR"} \
        bash "$@"
}

# Sets chroot_here to this machine's release and chroot_other to the other
# one (or RELEASE, which must be the one this machine is not); exits when
# either is not Debian 12 or 13, or when not run as root.
release_chroot_other() {
    chroot_here=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
    case "$chroot_here" in
    bookworm) chroot_other=trixie ;;
    trixie) chroot_other=bookworm ;;
    *)
        echo "$0: this machine is neither Debian 12 nor Debian 13 (${chroot_here:-no code name})" >&2
        exit 1
        ;;
    esac
    chroot_other=${1:-$chroot_other}
    if [[ $chroot_other == "$chroot_here" || ($chroot_other != bookworm && $chroot_other != trixie) ]]; then
        echo "usage: $0 [bookworm|trixie], the release this machine ($chroot_here) is not" >&2
        exit 2
    fi
    if [[ $(id -u) -ne 0 ]]; then
        echo "$0: run as root (a chroot with its own /proc, /dev and /tmp)" >&2
        exit 1
    fi
}

release_chroot_tarball() {
    local name=$1 packages=$2 types=${3:-}
    # zstd: gzip took 81 s to pack the browser build's chroot (2.8 GB) and
    # 20 s to unpack it, zstd 11 s and 2 s.
    local tarball=$release_chroot_cache/$name.tar.zst
    local stamp=$release_chroot_cache/$name.packages
    local scripts
    scripts=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
    if [[ -f $tarball && -z $(find "$tarball" -mtime +6) && -f $stamp &&
        "$(cat "$stamp")" == "$packages $types" ]]; then
        echo "$0: the chroot $tarball is less than a week old" >&2
        echo "$tarball"
        return 0
    fi
    local entries
    entries=$(bash "$scripts/setup.sh" deb-entries /etc/apt "$chroot_here" "$chroot_other")
    if [[ -z $entries ]]; then
        echo "$0: no apt source for $chroot_here in /etc/apt to make a $chroot_other chroot from" >&2
        exit 1
    fi
    mkdir -p "$release_chroot_cache"
    local sources=$release_chroot_cache/$name.sources
    if [[ $types == deb-src ]]; then
        # The same entries for source packages too (apt-get source in the chroot).
        entries=$(printf '%s\n' "$entries" | sed 's/^Types: deb$/Types: deb deb-src/')
    fi
    printf '%s\n' "$entries" >"$sources"
    echo "$0: making the minbase chroot $tarball with $packages from:" >&2
    cat "$sources" >&2
    local partial=$release_chroot_cache/partial-$name.tar.zst
    rm -f "$partial"
    mmdebstrap --variant=minbase --include="$packages" --quiet "$chroot_other" "$partial" "$sources" >&2
    mv "$partial" "$tarball"
    # What older versions of this script left (gzip).
    rm -f "$release_chroot_cache/$name.tar.gz"
    printf '%s\n' "$packages $types" >"$stamp"
    # Run through sudo, the cache stays the caller's, whose other scripts
    # (debian-package.sh) keep their chroots beside it.
    if [[ -n ${SUDO_UID:-} ]]; then
        chown "$SUDO_UID:${SUDO_GID:-$SUDO_UID}" "$release_chroot_cache" "$sources" "$tarball" "$stamp"
    fi
    echo "$tarball"
}

release_chroot_unpack() {
    chroot_root=$(mktemp -d -p "${TMPDIR:-/var/tmp}" "release-chroot-$chroot_other.XXXXXX")
    # Whatever the mounts left: they live in the namespace of each run and end
    # with it, so nothing bound into the chroot is removed with it.
    trap 'rm -rf --one-file-system "$chroot_root"' EXIT
    tar -x --zstd -p -f "$1" -C "$chroot_root"
}

# Inside: the chroot's own /proc (its own PIDs), the machine's /dev, and a
# /dev/shm, /run and /tmp of its own; the name servers to fetch packages;
# each --bind FROM TO folder of the machine at TO in the chroot.
release_chroot_run() {
    local root=$1
    shift
    local net=()
    if [[ $1 == --offline ]]; then
        net=(--net)
        shift
    fi
    local binds=()
    while [[ $1 == --bind ]]; do
        binds+=("$2" "$3")
        shift 3
    done
    [[ $1 == -- ]] && shift
    unshare --mount --pid "${net[@]}" --fork --kill-child -- bash -euo pipefail -c '
        root=$1
        count=$2
        shift 2
        mount --make-rprivate /
        mount -t proc proc "$root/proc"
        mount --rbind /dev "$root/dev"
        mount -t tmpfs -o mode=1777 tmpfs "$root/dev/shm"
        mount -t tmpfs -o mode=0755 tmpfs "$root/run"
        mount -t tmpfs -o mode=1777 tmpfs "$root/tmp"
        while ((count > 0)); do
            mkdir -p "$root$2"
            mount --bind "$1" "$root$2"
            shift 2
            count=$((count - 1))
        done
        cp /etc/resolv.conf "$root/etc/resolv.conf"
        exec chroot "$root" /usr/bin/env -i HOME=/root TERM=dumb LANG=C.UTF-8 \
            PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin "$@"
    ' inside "$root" $((${#binds[@]} / 2)) "${binds[@]}" "$@"
}
