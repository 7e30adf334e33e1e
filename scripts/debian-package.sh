#!/usr/bin/env bash
# The Debian package of the last commit, as Debian builds and tests it: the
# source package (debian/, 3.0 native) built with sbuild in a clean Debian
# chroot that holds only what debian/control's Build-Depends name; lintian on
# the .changes, source and binary; autopkgtest on the installed package in a
# throwaway chroot; piuparts installing, removing and purging it.
#
#   scripts/debian-package.sh build OUT      source package, sbuild, lintian
#   scripts/debian-package.sh test OUT       autopkgtest and piuparts on OUT's build
#   scripts/debian-package.sh again OUT DIR  the binary packages once more, from
#                                            OUT's source package, into DIR/debian
#   scripts/debian-package.sh chroots        only make the chroots (when missing
#                                            or older than a week)
#
# The chroots are tarballs in ~/.cache/torres-de-telvo, made with mmdebstrap
# from the archive that this machine's own apt sources name (setup.sh
# deb-entries): a buildd one for sbuild and a minbase one for autopkgtest and
# piuparts. Needs what `bash scripts/setup.sh ci-deps` installs and sets up
# (sbuild, mmdebstrap, uidmap, autopkgtest, piuparts, lintian and subordinate
# ids for the user). Set DEB_BUILD_OPTIONS as usual (nocheck, parallel=N).
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/.."
source=$PWD

release=$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")
cache=${XDG_CACHE_HOME:-$HOME/.cache}/torres-de-telvo
buildd=$cache/$release-buildd.tar
minbase=$cache/$release-minbase.tar.gz

usage() {
    echo "usage: $0 build|test OUT, $0 again OUT DIR, or $0 chroots" >&2
    exit 2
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
    entries=$(bash scripts/setup.sh deb-entries)
    if [[ -z $entries ]]; then
        echo "debian-package: no apt source for $release in /etc/apt to make a chroot from" >&2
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
    version=$(dpkg-parsechangelog -l debian/changelog -SVersion)
    rm -rf "$out/source"
    mkdir -p "$out/source"
    git -C "$source" archive --prefix="torres-de-telvo-$version/" HEAD | tar -x -C "$out/source"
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
    (cd "$into" && sbuild --chroot-mode=unshare --chroot="$buildd" --dist="$release" \
        --no-run-lintian --no-run-piuparts --no-run-autopkgtest --nolog \
        "$@" "$dsc")
}

# lintian on the .changes, source and binary packages together: any error or
# warning fails, the info and pedantic tags are shown. The one tag left out,
# malformed-contact, is the maintainer's empty address (the project has none
# and invents none): the source and the binary package say so in their
# lintian overrides, but the .changes and the automatic -dbgsym package have
# no overrides of their own. As root lintian warns about being root, so there
# it checks a copy as nobody, from the copy's folder (lintian needs to enter
# the folder it starts in).
run_lintian() {
    local changes=$1 lint
    lint=$(mktemp -d)
    cp "$(dirname "$changes")"/*.{changes,dsc,tar.xz,buildinfo,deb} "$lint/"
    chmod a+rx "$lint"
    chmod a+r "$lint"/*
    local lintian=(lintian --fail-on error,warning --display-info --pedantic
        --suppress-tags malformed-contact "$(basename "$changes")")
    echo "debian-package: ${lintian[*]}"
    local status=0
    if [[ $(id -u) -eq 0 ]] && runuser -u nobody -- test -r "$lint/$(basename "$changes")"; then
        (cd "$lint" && runuser -u nobody -- "${lintian[@]}") || status=$?
    else
        (cd "$lint" && "${lintian[@]}") || status=$?
    fi
    rm -rf "$lint"
    return $status
}

# What the package must depend on: the Qt libraries it links against (from
# the shared-library dependencies), the Qt it was built against, and both of
# Qt's windowing plugins, which no library dependency names.
check_depends() {
    local deb=$1 depends contents
    dpkg-deb --info "$deb"
    contents=$(dpkg-deb --contents "$deb")
    echo "$contents"
    depends=$(dpkg-deb --field "$deb" Depends)
    for package in libqt6core6 libqt6gui6 libqt6widgets6 qt6-qpa-plugins qt6-wayland qt6-base-abi; do
        [[ $depends == *"$package"* ]] || { echo "debian-package: $deb does not depend on $package" >&2; exit 1; }
    done
    [[ "$contents"$'\n' == *" ./usr/games/torres-de-telvo"$'\n'* ]] \
        || { echo "debian-package: $deb holds no ./usr/games/torres-de-telvo" >&2; exit 1; }
}

# The chroots' apt sources, one line for each suite: URI SUITE COMPONENTS.
apt_lines() {
    bash scripts/setup.sh deb-entries | awk '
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
    run_sbuild "$OUT/build" --source --jobs="$(nproc)"
    changes=$(the_changes)
    cat "$changes"
    check_depends "$(echo "$OUT"/build/torres-de-telvo_*_"$(dpkg --print-architecture)".deb)"
    run_lintian "$changes"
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
    piuparts --basetgz="$minbase" --distribution="$release" "${mirror[@]}" \
        "${debs[@]}"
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
    jobs=$(echo "${DEB_BUILD_OPTIONS:-}" | sed -n 's/.*parallel=\([0-9]*\).*/\1/p')
    SBUILD_CONFIG=$config run_sbuild "$into" --jobs="${jobs:-3}"
    rm -f "$config"
    ;;
*)
    usage
    ;;
esac
