#!/usr/bin/env bash
# The Debian package of the last commit, as Debian builds and tests it: the
# source package (debian/, 3.0 native) built with sbuild in a clean Debian
# chroot that holds only what debian/control's Build-Depends name; lintian on
# the .changes, source and binary; autopkgtest on the installed package in a
# throwaway chroot; piuparts installing, removing and purging it.
#
#   scripts/debian-package.sh [--release R] build OUT      source package, sbuild, lintian
#   scripts/debian-package.sh [--release R] test OUT       autopkgtest and piuparts on OUT's build
#   scripts/debian-package.sh [--release R] again OUT DIR  the binary packages once more,
#                                            from OUT's source package, into DIR/debian
#   scripts/debian-package.sh [--release R] chroots        only make the chroots (when
#                                            missing or older than a week)
#
# R is the Debian release to build for and test on: bookworm (Debian 12) or
# trixie (Debian 13); this machine's own release without --release. One
# debian/changelog serves both: its newest entry is the version for Debian 13,
# and for Debian 12 the source package gets an entry of its own on top, as
# Debian's backports have it (1.0.0~bpo12+1, which sorts below 1.0.0), so that
# an upgrade from Debian 12 to 13 brings the newer package.
#
# The chroots are tarballs in ~/.cache/torres-de-telvo, made with mmdebstrap
# from the archive that this machine's own apt sources name (setup.sh
# deb-entries, with R's suite names when R is not this machine's release): a
# buildd one for sbuild and a minbase one for autopkgtest and piuparts.
# lintian runs inside sbuild's chroot, so each release's package is checked by
# that release's lintian. Needs what `bash scripts/setup.sh ci-deps` installs
# and sets up (sbuild, mmdebstrap, uidmap, iproute2, autopkgtest, piuparts and
# subordinate ids for the user). Runs as any user: sbuild and autopkgtest
# need no root in their unshare modes, and piuparts, which does, is run
# through sudo when the user is not root. Set DEB_BUILD_OPTIONS as usual
# (nocheck, parallel=N).
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/.."
source=$PWD

usage() {
    echo "usage: $0 [--release bookworm|trixie] build|test OUT, ... again OUT DIR, or ... chroots" >&2
    exit 2
}

host_release=$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")
release=$host_release
case ${1:-} in
--release)
    [[ $# -ge 2 ]] || usage
    release=$2
    shift 2
    ;;
--release=*)
    release=${1#--release=}
    shift
    ;;
esac
# What each release's version adds to debian/changelog's: nothing for the
# newest release, a backport's suffix (and an entry for bookworm-backports,
# the distribution the packages are built for) for the older one. And what
# the build checks beside lintian, in the chroot with the release's
# appstreamcli: Debian 13's AppStream (1.0) warns that the metainfo names no
# homepage (url-homepage-missing), which the project has not, so lintian is
# told to take that (debian/torres-de-telvo.lintian-overrides), and here
# every other AppStream warning still fails the build. Debian 12's AppStream
# (0.16) does not warn of that, nor does its lintian know the tag: built
# there, the package leaves that override out by itself (debian/rules), and
# lintian's own check stays whole.
case $release in
trixie)
    suffix=
    dist=$release
    extra_checks=(--finished-build-commands="appstreamcli validate-tree --no-net --override=url-homepage-missing=info %SBUILD_PKGBUILD_DIR/debian/torres-de-telvo")
    ;;
bookworm)
    suffix='~bpo12+1'
    dist=$release-backports
    extra_checks=()
    ;;
*)
    echo "debian-package: builds for bookworm and trixie, not '$release'" >&2
    exit 2
    ;;
esac
cache=${XDG_CACHE_HOME:-$HOME/.cache}/torres-de-telvo
buildd=$cache/$release-buildd.tar
minbase=$cache/$release-minbase.tar.gz

# The release's apt entries, deb822: this machine's own, with the suite
# names of the release when it is another.
release_entries() {
    if [[ $release == "$host_release" ]]; then
        bash scripts/setup.sh deb-entries /etc/apt "$host_release"
    else
        bash scripts/setup.sh deb-entries /etc/apt "$host_release" "$release"
    fi
}

# Makes TARBALL with mmdebstrap's VARIANT unless it is there and less than a
# week old; written beside it first, so that a run that stops leaves none.
make_chroot() {
    local tarball=$1 variant=$2
    if [[ -f $tarball && -z $(find "$tarball" -mtime +6) ]]; then
        echo "debian-package: the chroot $tarball is less than a week old"
        return
    fi
    local entries
    entries=$(release_entries)
    if [[ -z $entries ]]; then
        echo "debian-package: no apt source for $host_release in /etc/apt to make a $release chroot from" >&2
        exit 1
    fi
    mkdir -p "$cache"
    local sources=$cache/$release.sources
    printf '%s\n' "$entries" >"$sources"
    echo "debian-package: making the $variant chroot $tarball from:"
    cat "$sources"
    local partial
    partial=$(dirname "$tarball")/partial-$(basename "$tarball")
    rm -f "$partial"
    mmdebstrap --variant="$variant" --quiet "$release" "$partial" "$sources"
    mv "$partial" "$tarball"
}

chroots() {
    make_chroot "$buildd" buildd
    make_chroot "$minbase" minbase
}

# The source package of HEAD in OUT/source: the committed tree, exported by
# git (so nothing of a build folder or of uncommitted work goes in).
source_package() {
    local out=$1 version
    version=$(dpkg-parsechangelog -l debian/changelog -SVersion)$suffix
    rm -rf "$out/source"
    mkdir -p "$out/source"
    git -C "$source" archive --prefix="torres-de-telvo-$version/" HEAD | tar -x -C "$out/source"
    if [[ -n $suffix ]]; then
        # The older release's entry, dated one second after the one it
        # rebuilds (lintian wants the newest entry newer): the same commit
        # makes the same entry, and the same packages.
        local changelog=$out/source/torres-de-telvo-$version/debian/changelog date
        date=$(LC_ALL=C date -u -R -d "@$(($(dpkg-parsechangelog -l "$changelog" -STimestamp) + 1))")
        {
            echo "torres-de-telvo ($version) $dist; urgency=medium"
            echo
            echo "  * Rebuilt for $release, with no change to the source."
            echo
            echo " -- $(dpkg-parsechangelog -l "$changelog" -SMaintainer)  $date"
            echo
            cat "$changelog"
        } >"$changelog.new"
        mv "$changelog.new" "$changelog"
    fi
    (cd "$out/source" && dpkg-source --build "torres-de-telvo-$version")
    rm -rf "$out/source/torres-de-telvo-$version"
}

# sbuild, in a fresh copy of the buildd chroot that it unpacks and throws
# away, with the package lists and the upgrades of the day.
run_sbuild() {
    local into=$1
    shift
    local dsc
    dsc=$(echo "$OUT"/source/torres-de-telvo_*.dsc)
    mkdir -p "$into"
    (cd "$into" && sbuild --chroot-mode=unshare --chroot="$buildd" --dist="$dist" \
        --no-run-piuparts --no-run-autopkgtest --nolog \
        "$@" "$dsc")
}

# lintian on the .changes, source and binary packages together, run by
# sbuild inside its chroot once the build is done (so the release's own
# lintian): any error or warning fails the build, the info and pedantic tags
# are shown. The one tag left out, malformed-contact, is the maintainer's
# empty address (the project has none and invents none): the source and the
# binary package say so in their lintian overrides, but the .changes and the
# automatic -dbgsym package have no overrides of their own.
lintian_options=(--run-lintian --lintian-opt=--fail-on=error,warning --lintian-opt=--display-info
    --lintian-opt=--pedantic --lintian-opt=--suppress-tags=malformed-contact)

# What the package must depend on: the Qt libraries it links against (from
# the shared-library dependencies; libqt6core6t64 on Debian 13), the Qt it
# was built against (qt6-base-abi on Debian 12, qt6-base-private-abi on 13),
# both of Qt's windowing plugins, which no library dependency names, and the
# captions' font.
check_depends() {
    local deb=$1 depends contents wanted alternatives alternative found
    dpkg-deb --info "$deb"
    contents=$(dpkg-deb --contents "$deb")
    echo "$contents"
    depends=$(dpkg-deb --field "$deb" Depends)
    # Each a dependency, or several that stand for one another (;).
    for wanted in libqt6core6 libqt6gui6 libqt6widgets6 qt6-qpa-plugins qt6-wayland \
        'qt6-base-abi;qt6-base-private-abi' \
        'fonts-liberation-sans-narrow | fonts-liberation (<< 1:2)'; do
        found=
        IFS=';' read -r -a alternatives <<<"$wanted"
        for alternative in "${alternatives[@]}"; do
            [[ $depends == *"$alternative"* ]] && found=1
        done
        [[ -n $found ]] || { echo "debian-package: $deb does not depend on $wanted" >&2; exit 1; }
    done
    [[ "$contents"$'\n' == *" ./usr/games/torres-de-telvo"$'\n'* ]] \
        || { echo "debian-package: $deb holds no ./usr/games/torres-de-telvo" >&2; exit 1; }
}

# The chroots' apt sources, one line for each suite: URI SUITE COMPONENTS.
apt_lines() {
    release_entries | awk '
        function flush(    n, i, list) {
            n = split(suites, list, " ")
            for (i = 1; i <= n; ++i) print uri, list[i], components
            uri = suites = components = ""
        }
        /^URIs:/ { uri = $2 }
        /^Suites:/ { $1 = ""; suites = $0 }
        /^Components:/ { $1 = ""; sub(/^ /, ""); components = $0 }
        /^$/ { flush() }
        END { flush() }'
}

# DEB_BUILD_OPTIONS' parallel=N, or DEFAULT without it.
build_jobs() {
    local jobs
    jobs=$(echo "${DEB_BUILD_OPTIONS:-}" | sed -n 's/.*parallel=\([0-9]*\).*/\1/p')
    echo "${jobs:-$1}"
}

the_changes() {
    local changes=("$OUT"/build/torres-de-telvo_*_"$(dpkg --print-architecture)".changes)
    [[ -f ${changes[0]} ]] || { echo "debian-package: no .changes in $OUT/build: run build first" >&2; exit 1; }
    echo "${changes[0]}"
}

mode=${1:-}
[[ $mode == chroots ]] && { chroots; exit 0; }
[[ $# -ge 2 ]] || usage
mkdir -p "$2"
OUT=$(cd "$2" && pwd)

case $mode in
build)
    chroots
    source_package "$OUT"
    rm -rf "$OUT/build"
    # The source package again, from the .dsc, and the binary ones.
    config=$OUT/sbuild.conf
    printf '%s\n' '$lintian_require_success = 1;' '1;' >"$config"
    SBUILD_CONFIG=$config run_sbuild "$OUT/build" --source --jobs="$(build_jobs "$(nproc)")" "${lintian_options[@]}" \
        --finished-build-commands="apt-get install --yes --quiet --no-install-recommends appstream" \
        "${extra_checks[@]}"
    rm -f "$config"
    changes=$(the_changes)
    cat "$changes"
    check_depends "$(echo "$OUT"/build/torres-de-telvo_*_"$(dpkg --print-architecture)".deb)"
    ;;
test)
    chroots
    changes=$(the_changes)
    # autopkgtest's unshare backend: the minbase chroot unpacked afresh in a
    # temporary folder, and thrown away after the tests; -U brings its
    # package lists (the tarball holds none) and its packages up to date.
    echo "debian-package: autopkgtest $changes in a throwaway chroot"
    # Through a pipe: autopkgtest opens its output anew, which empties a file
    # it is written to, and with it what the run printed before.
    autopkgtest -U "$changes" -- unshare --release "$release" --tarball "$minbase" 2>&1 | cat
    # piuparts: the package installed, removed and purged in the same
    # chroot, with its dependencies from the same archive; no file may be left.
    mirror=()
    while read -r uri suite components; do
        if [[ $suite == "$release" && ${#mirror[@]} -eq 0 ]]; then
            mirror=(--mirror "$uri $components" "${mirror[@]}")
        else
            mirror+=(--extra-repo "deb $uri $suite $components")
        fi
    done < <(apt_lines)
    debs=("$OUT"/build/torres-de-telvo_*_"$(dpkg --print-architecture)".deb)
    echo "debian-package: piuparts ${debs[*]}"
    # /var/cache/debconf/tmp.ci/ is debconf's: dpkg-preconfigure makes it to
    # unpack the templates of the packages apt installs (the dependencies';
    # this package has none), and no package owns it. Debian 13's minbase
    # chroot does not have it before, and Debian 12's piuparts, which leaves
    # out the other files of /var/cache/debconf/ itself, takes it for a
    # folder the package left behind.
    # piuparts needs root (it chroots); another user runs it through sudo.
    as_root=()
    if [[ $(id -u) -ne 0 ]]; then
        command -v sudo >/dev/null 2>&1 \
            || { echo "debian-package: piuparts needs root: run as root, or install sudo" >&2; exit 1; }
        as_root=(sudo)
    fi
    "${as_root[@]}" piuparts --basetgz="$minbase" --distribution="$release" "${mirror[@]}" \
        --ignore=/var/cache/debconf/tmp.ci/ "${debs[@]}"
    ;;
again)
    # The binary packages once more from OUT's source package, into DIR,
    # with sbuild's chroot unpacked in TMPDIR (/tmp without it; on tmpfs, when
    # TMPDIR is), with the caller's time zone and locale inside the build and
    # DEB_BUILD_OPTIONS' parallel=N jobs (3 without it). TMPDIR must be open
    # to every user, as /tmp and /dev/shm are: the chroot's own root is one
    # of the user's subordinate ids.
    [[ $# -eq 3 ]] || usage
    mkdir -p "$3"
    into=$(cd "$3" && pwd)/debian
    rm -rf "$into"
    mkdir -p "$into"
    config=$into/sbuild.conf
    {
        echo "\$unshare_tmpdir_template = '${TMPDIR:-/tmp}/tmp.sbuild.XXXXXXXXXX';"
        echo "\$build_environment = {"
        for variable in TZ LANG LC_ALL; do
            [[ -n ${!variable:-} ]] && echo "    '$variable' => '${!variable}',"
        done
        echo "};"
        echo "1;"
    } >"$config"
    SBUILD_CONFIG=$config run_sbuild "$into" --jobs="$(build_jobs 3)" --no-run-lintian
    rm -f "$config"
    ;;
*)
    usage
    ;;
esac
