#!/usr/bin/env bash
# Sets up a Debian 12 or 13 machine for this program, then builds it.
#
#   scripts/setup.sh run      install what building and running need, build
#                             the program alone (release), open the window
#                             (with TELVO_NO_WINDOW=1: only check, without a
#                             screen, that it starts)
#   scripts/setup.sh test     install that and what the tests add, build
#                             everything (dev), run every test
#   scripts/setup.sh windows  the same for Windows: install what is missing,
#                             build Qt for Windows once (scripts/build-qt-windows.sh),
#                             cross-build, run every test under Wine, make the zip
#                             and the installer and check both under Wine
#   scripts/setup.sh web      the same for the browser: build Qt for WebAssembly
#                             once, build the page into build/web/page and serve
#                             it on 127.0.0.1 (scripts/build-web.sh; with
#                             TELVO_NO_SERVE=1 only build); web-zip also makes
#                             the release zip
#   scripts/setup.sh deps     only install what run and test need
#   scripts/setup.sh ci-deps  only install what CI's own checks add: the format
#                             check, the desktop files, the Debian package (and
#                             give the user subordinate ids for its chroots)
#   scripts/setup.sh deb-src [FOLDER [RELEASE]]
#                             print, and change nothing, the deb-src entries
#                             that windows adds when Qt's source is not known
#                             to apt: those of the apt sources in FOLDER
#                             (/etc/apt) for the Debian release RELEASE (this one)
#   scripts/setup.sh deb-entries [FOLDER [RELEASE [OTHER]]]
#                             print, and change nothing, the same entries as
#                             deb entries: the sources of the chroots that
#                             scripts/debian-package.sh builds and tests in;
#                             with OTHER (trixie), the same entries with the
#                             other release's suites (trixie, trixie-updates,
#                             trixie-security for bookworm's)
#
# Only packages that are not installed yet are fetched, with apt-get, through
# sudo when not run as root. When all are present, nothing is installed and
# neither apt nor sudo is called: a second run needs no network and no
# password, and says "nothing asked of apt".
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/.."

# The package lists, by Debian package name, one entry a line with what needs
# it; a mode installs its own list and those of the modes it builds on.

# What building and running the program need.
run_packages=(
    g++ cmake ninja-build pkg-config
    qt6-base-dev
    qt6-base-private-dev libwayland-dev wayland-protocols libwayland-bin # the window's Wayland size hints
    libdbus-1-dev    # the filter in front of Qt D-Bus's own on the accessibility bus
    qt6-wayland      # Qt's Wayland platform plugin, for Wayland desktops
    fonts-liberation # Liberation Sans (and, on Debian 12, Liberation Sans Narrow) for the window's texts
)
# The names that differ between the releases. Each entry is a real package on
# its release, not a name another package only provides: dpkg knows no such
# name as installed, so it would be counted missing on every run.
# The machine's release, from its os-release (TELVO_OS_RELEASE names another
# file, for the test of these lists, tests/setup-second-run.sh).
os_release=${TELVO_OS_RELEASE:-/etc/os-release}
if [[ $(. "$os_release" && echo "${VERSION_CODENAME:-bookworm}") == bookworm ]]; then
    atk_bridge=libatk-bridge2.0-0
else
    # Liberation Sans Narrow, the face of the window's texts, has a package of
    # its own from Debian 13 on; the bridge's library took the t64 name.
    run_packages+=(fonts-liberation-sans-narrow)
    atk_bridge=libatk-bridge2.0-0t64
fi

# What the tests add.
test_packages=(
    xvfb xauth xdotool # the smoke test drives the real window in a virtual X server
    python3-pyatspi at-spi2-core dbus dbus-daemon # the accessibility tests read the window through the bus
    orca procps                                   # and hear it with the Orca screen reader (pgrep: one Orca at a time)
    espeak-ng # how long Orca's default voice takes to say a move (tests/a11y_bus.py --pace)
    gdb       # stops the program where its bridge to the bus starts (a11y_bus.py --listener-race)
    "$atk_bridge" # AT-SPI's declarations (at-spi2-core's introspection), for the bus guard's table and the fuzzer
    # The Wayland tests run the real window under a headless Weston and a
    # headless Sway, press its buttons through the accessibility bus and look
    # at the compositors' screenshots.
    weston sway grim python3-pil
    optipng # scripts/make-baselines.sh packs the window's baseline pictures with it
    # The page of the browser build in Debian's own browsers (tests/web/):
    # Chromium driven through its DevTools protocol, Firefox ESR's screenshot.
    chromium firefox-esr
)

# What only CI's checks add, beyond the tests.
ci_packages=(
    clang-format                 # the format of every tracked C++ file (Debian 12: version 14)
    desktop-file-utils appstream # the checks of the desktop entry and the metainfo
    python3-debian               # the check of the Debian copyright file (lintian runs in the chroots)
    # The Debian package built in a clean chroot, tested there once installed
    # and installed, removed and purged (scripts/debian-package.sh), for
    # Debian 12 and 13; uidmap gives the chroots their own user ids, and
    # Debian 13's sbuild brings up the chroot's network with ip (iproute2).
    dpkg-dev sbuild mmdebstrap uidmap iproute2 autopkgtest piuparts
    zstd                         # packs the other release's chroots (scripts/release-chroot.sh)
    diffoscope-minimal           # what differs between two builds of a package
    time                         # the time and memory the Debian package's steps take
    stress-ng                    # the load on two cores of scripts/loaded-rounds.sh
    x11-apps                     # xwd, for debian/tests/installed-window run by hand
)

# What the Windows build adds: the MinGW-w64 cross compilers, Wine to run the
# tests and the packages, NSIS for the installer, the icon tools, and
# ImageMagick's import for the smoke test's look at the towers.
windows_packages=(
    g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix
    wine wine64
    nsis
    icoutils librsvg2-bin
    imagemagick
    dpkg-dev perl xz-utils # building Qt from Debian's source (apt-get source)
)

# What the browser build adds (scripts/build-web.sh): on Debian 13 here, on
# Debian 12 in a Debian 13 chroot that holds them (mmdebstrap makes it).
web_packages=(
    emscripten   # the compiler to WebAssembly, its system libraries prebuilt
    qt6-base-dev # the host Qt, whose tools build Qt for WebAssembly and the program
    cmake ninja-build
    dpkg-dev perl xz-utils       # Qt's source from Debian (apt-get source)
    python3                      # the release zip, and serving the page
    fonts-liberation-sans-narrow # the window's face, put into the program
    ca-certificates
)

as_root=()
if [[ $(id -u) -ne 0 ]]; then
    as_root=(sudo)
fi

# Installs those of the given packages that are missing. When none is, it
# says so and asks nothing of apt or sudo: no network, no password.
install_missing() {
    local missing=()
    for package in "$@"; do
        if [[ "$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null)" != "install ok installed" ]]; then
            missing+=("$package")
        fi
    done
    if [[ ${#missing[@]} -eq 0 ]]; then
        echo "setup: all $# packages are installed; nothing asked of apt"
        return 0
    fi

    if ! command -v apt-get >/dev/null 2>&1; then
        echo "setup: apt-get was not found; this script sets up Debian 12 or 13." >&2
        echo "setup: install these by hand (or their equivalents), then run it again: ${missing[*]}" >&2
        exit 1
    fi
    if [[ ${#as_root[@]} -gt 0 ]] && ! command -v sudo >/dev/null 2>&1; then
        echo "setup: run as root, or install sudo, to install: ${missing[*]}" >&2
        exit 1
    fi
    echo "setup: installing ${missing[*]}"
    "${as_root[@]}" apt-get update -q
    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
}

# The chroots of the Debian package (sbuild's and autopkgtest's unshare
# modes) map their users to subordinate ids of the user who runs them: gives
# that user a range of 65536 of its own, after every range already given,
# when it has none yet.
ensure_subordinate_ids() {
    local user file last
    user=$(id -un)
    for file in /etc/subuid /etc/subgid; do
        if [[ -f $file ]] && grep -q "^$user:" "$file"; then
            continue
        fi
        # usermod adds ranges only to a file that is there.
        [[ -f $file ]] || "${as_root[@]}" touch "$file"
        last=$(awk -F: 'BEGIN { end = 100000 } $2 + $3 > end { end = $2 + $3 } END { print end }' \
            "$file")
        echo "setup: giving $user the subordinate ids $last-$((last + 65535)) in $file"
        if [[ $file == /etc/subuid ]]; then
            "${as_root[@]}" usermod --add-subuids "$last-$((last + 65535))" "$user"
        else
            "${as_root[@]}" usermod --add-subgids "$last-$((last + 65535))" "$user"
        fi
    done
}

# Prints entries of the type TYPE (deb-src or deb), in the deb822 format, for
# the Debian release RELEASE (its suites RELEASE, RELEASE-* and RELEASE/*),
# made from the active apt sources under FOLDER: sources.list and
# sources.list.d/*.list in the one-line format, sources.list.d/*.sources in
# deb822 (apt reads no other names). Each "deb" entry of the release gives an
# entry with its URIs, suites, components and Signed-By, so that the source,
# or a chroot, comes from where the machine's packages come from, mirror,
# snapshot or proxy alike. Prints nothing when no entry serves the release.
debian_entries() {
    local type=$1 folder=$2 release=$3 as=${4:-}
    local files=()
    [[ -f $folder/sources.list ]] && files+=("$folder/sources.list")
    local file
    for file in "$folder"/sources.list.d/*.list "$folder"/sources.list.d/*.sources; do
        [[ -f $file ]] && files+=("$file")
    done
    [[ ${#files[@]} -eq 0 ]] && return 0
    awk -v release="$release" -v type="$type" -v as="$as" '
        function ours(suite) {
            return suite == release || index(suite, release "-") == 1 ||
                index(suite, release "/") == 1
        }
        function emit(uris, suites, components, signedBy,    n, i, list, kept, stanza) {
            n = split(suites, list, /[ \t]+/)
            kept = ""
            for (i = 1; i <= n; ++i)
                if (list[i] != "" && ours(list[i]))
                    kept = kept (kept == "" ? "" : " ") \
                        (as == "" ? list[i] : as substr(list[i], length(release) + 1))
            if (kept == "" || uris == "" || components == "")
                return
            stanza = "Types: " type "\nURIs: " uris "\nSuites: " kept "\n" \
                "Components: " components "\n"
            if (signedBy != "")
                stanza = stanza "Signed-By:" signedBy "\n"
            if (!(stanza in seen)) {
                seen[stanza] = 1
                printf "%s%s", (count++ ? "\n" : ""), stanza
            }
        }
        function trim(text) { gsub(/^[ \t]+|[ \t]+$/, "", text); return text }
        # One-line format: deb [option=value ...] URI SUITE COMPONENT...
        function oneLine(line,    n, word, i, j, options, signedBy, components, pair) {
            sub(/#.*/, "", line)
            n = split(line, word, /[ \t]+/)
            i = 1
            if (word[i] == "") ++i
            if (word[i] != "deb") return
            ++i
            signedBy = ""
            if (substr(word[i], 1, 1) == "[") {
                options = ""
                for (; i <= n; ++i) {
                    options = options " " word[i]
                    if (word[i] ~ /\]$/) { ++i; break }
                }
                gsub(/[][]/, " ", options)
                split(options, pair, /[ \t]+/)
                for (j in pair)
                    if (tolower(pair[j]) ~ /^signed-by=/)
                        signedBy = " " substr(pair[j], 11)
            }
            components = ""
            for (j = i + 2; j <= n; ++j)
                if (word[j] != "")
                    components = components (components == "" ? "" : " ") word[j]
            emit(word[i], word[i + 1], components, signedBy)
        }
        # deb822: fields of one paragraph, a field going on over indented lines.
        function endParagraph(    types) {
            types = " " field["types"] " "
            if (types ~ /[ \t]deb[ \t]/ && tolower(trim(field["enabled"])) != "no")
                emit(trim(field["uris"]), trim(field["suites"]), trim(field["components"]),
                     field["signed-by"])
            delete field
            last = ""
        }
        FNR == 1 { if (deb822) endParagraph(); deb822 = FILENAME ~ /\.sources$/ }
        !deb822 { oneLine($0); next }
        /^#/ { next }
        /^[ \t]*$/ { endParagraph(); next }
        /^[ \t]/ { if (last != "") field[last] = field[last] "\n" $0; next }
        {
            colon = index($0, ":")
            if (colon == 0) next
            last = tolower(substr($0, 1, colon - 1))
            field[last] = substr($0, colon + 1)
        }
        END { if (deb822) endParagraph() }
    ' "${files[@]}"
}

# The deb-src entries of debian_entries.
debian_source_entries() {
    debian_entries deb-src "$@"
}

# This Debian release's code name (bookworm for Debian 12).
debian_release() {
    (. "$os_release" && echo "${VERSION_CODENAME:-bookworm}")
}

# Qt's source for the Windows build comes from Debian's own source package;
# without a deb-src entry for it, entries made from the machine's own apt
# sources are added, in a file of their own.
ensure_qt_source() {
    if [[ -n "$(apt-cache showsrc qt6-base 2>/dev/null)" ]]; then
        return 0
    fi
    local release entries
    release=$(debian_release)
    entries=$(debian_source_entries /etc/apt "$release")
    if [[ -z $entries ]]; then
        echo "setup: no apt source for $release was found in /etc/apt; add a deb-src entry" >&2
        echo "setup: for Debian's qt6-base source by hand, then run this again" >&2
        exit 1
    fi
    echo "setup: adding deb-src entries for $release, for Qt's source, from this machine's apt sources:"
    echo "$entries"
    printf '%s\n' "$entries" |
        "${as_root[@]}" tee /etc/apt/sources.list.d/torres-de-telvo-src.sources >/dev/null
    "${as_root[@]}" apt-get update -q
    if [[ -z "$(apt-cache showsrc qt6-base 2>/dev/null)" ]]; then
        echo "setup: apt still knows no source of qt6-base; see the entries above" >&2
        exit 1
    fi
}

case "${1:-}" in
deps)
    install_missing "${run_packages[@]}" "${test_packages[@]}"
    ;;
ci-deps)
    install_missing "${ci_packages[@]}"
    ensure_subordinate_ids
    ;;
deb-src)
    # What windows would add, written to standard output only.
    debian_source_entries "${2:-/etc/apt}" "${3:-$(debian_release)}"
    ;;
deb-entries)
    # The sources of the Debian package's build and test chroots
    # (scripts/debian-package.sh), written to standard output only.
    debian_entries deb "${2:-/etc/apt}" "${3:-$(debian_release)}" "${4:-}"
    ;;
run)
    install_missing "${run_packages[@]}"
    cmake --preset release
    # The program alone: the tests and the benchmark are left for later.
    cmake --build --preset release --target torres-de-telvo
    if [[ -n ${TELVO_NO_WINDOW:-} ]]; then
        # Built only, for a machine with no desktop (scripts/other-release.sh):
        # the program must start and keep running, without a screen, until
        # it is ended.
        status=0
        QT_QPA_PLATFORM=offscreen timeout 5 ./build/release/torres-de-telvo || status=$?
        if [[ $status -ne 124 ]]; then
            echo "setup: the program ended by itself, with status $status, within 5 s" >&2
            exit 1
        fi
        echo "setup: built build/release/torres-de-telvo; it starts (TELVO_NO_WINDOW: no window opened)"
        exit 0
    fi
    exec ./build/release/torres-de-telvo
    ;;
test)
    install_missing "${run_packages[@]}" "${test_packages[@]}"
    cmake --workflow --preset dev
    ;;
windows)
    install_missing "${run_packages[@]}" "${test_packages[@]}" "${windows_packages[@]}"
    ensure_qt_source
    qt=$(bash scripts/build-qt-windows.sh)
    cmake --preset windows -DTELVO_QT_WINDOWS="$qt"
    cmake --build --preset windows
    # Every test under Wine, in one Wine prefix made for this run, one test
    # at a time: side by side in one Wine session, the tests that open windows
    # were seen to stall one another.
    bash scripts/wine-session.sh ctest --preset windows
    rm -f build/windows/torres-de-telvo-*-win64.*
    bash scripts/package.sh build/windows
    bash scripts/check-windows-packages.sh build/windows
    ;;
web | web-zip)
    if [[ $(debian_release) == bookworm ]]; then
        install_missing mmdebstrap zstd # the Debian 13 chroot the browser build runs in
    else
        install_missing "${web_packages[@]}"
        ensure_qt_source
    fi
    step=serve
    [[ $1 == web-zip ]] && step=zip
    TELVO_WEB_PACKAGES="${web_packages[*]}" exec bash scripts/build-web.sh "$step"
    ;;
*)
    echo "usage: $0 run|test|windows|web|web-zip|deps|ci-deps|deb-src|deb-entries [FOLDER [RELEASE]]" >&2
    exit 2
    ;;
esac
