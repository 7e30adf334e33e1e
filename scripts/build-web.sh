#!/usr/bin/env bash
# Builds the program for the browser (WebAssembly) into build/web/, a static
# folder that any web host serves, then serves it on 127.0.0.1:
#
#   scripts/build-web.sh        build, then serve build/web and print its address
#   scripts/build-web.sh zip    build, then make the release zip of build/web
#                               (build/torres-de-telvo-VERSION-web.zip), the
#                               same bytes from every clone of one commit
#
# With TELVO_NO_SERVE=1 it builds (and zips) without serving; TELVO_WEB_JOBS
# is how many compilers build Qt side by side (4 unless given); with
# TELVO_WEB_ANCHOR=1 it also builds the benchmark's anchor, an empty window
# in the same page, into build/web/anchor/. Run through
# scripts/setup.sh web (or web-zip), which installs what is missing first.
#
# The browser build is Debian 13's: its emscripten (Qt 6.8 needs 3.1.5x or
# later, Debian 12 has 3.1.6) and its Qt source. On Debian 13 it runs here; on
# Debian 12 the same command runs in a clean Debian 13 chroot
# (scripts/release-chroot.sh) that holds this folder at /src and the cache at
# the chroot's own, and the folder it builds is served from here.
#
# Qt for WebAssembly is built once from Debian 13's qt6-base source (Debian's
# patches kept) and installed in
# ${XDG_CACHE_HOME:-~/.cache}/torres-de-telvo/qt-<Qt version>-wasm-emscripten-<version>,
# reused while its stamp (Qt's and emscripten's package versions, the options
# below) matches. Progress goes to stderr.
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/.."
source=$PWD
mode=${1:-serve}
if [[ $mode != serve && $mode != zip ]]; then
    echo "usage: $0 [zip]" >&2
    exit 2
fi
cache=${XDG_CACHE_HOME:-$HOME/.cache}/torres-de-telvo
release=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")

# The time of the commit, for the zip's entries and the build's own stamps.
if [[ -z ${SOURCE_DATE_EPOCH:-} ]]; then
    SOURCE_DATE_EPOCH=$(git log -1 --format=%ct 2>/dev/null || date +%s)
fi
export SOURCE_DATE_EPOCH

# Serves build/web on 127.0.0.1, on a port the system picks, and prints the
# address until it is stopped (Ctrl+C).
serve() {
    [[ -n ${TELVO_NO_SERVE:-} ]] && return 0
    exec python3 -c '
import functools, http.server, sys
class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      ".wasm": "application/wasm", ".js": "text/javascript"}
handler = functools.partial(Handler, directory=sys.argv[1])
with http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler) as server:
    print(f"build-web: open http://127.0.0.1:{server.server_port}/ (Ctrl+C ends)", flush=True)
    server.serve_forever()
' "$source/build/web"
}

if [[ $release == bookworm ]]; then
    # shellcheck source=scripts/release-chroot.sh
    . scripts/release-chroot.sh
    release_chroot_other trixie
    tarball=$(release_chroot_tarball trixie-web "${TELVO_WEB_PACKAGES// /,}")
    release_chroot_unpack "$tarball"
    mkdir -p "$cache"
    step=web
    [[ $mode == zip ]] && step=web-zip
    release_chroot_run "$chroot_root" --bind "$source" /src --bind "$cache" /root/.cache/torres-de-telvo -- \
        env SOURCE_DATE_EPOCH="$SOURCE_DATE_EPOCH" TELVO_NO_SERVE=1 TELVO_WEB_JOBS="${TELVO_WEB_JOBS:-4}" \
        TELVO_WEB_ANCHOR="${TELVO_WEB_ANCHOR:-}" \
        bash -c "cd /src && bash scripts/setup.sh $step"
    serve
    exit 0
fi
if [[ $release != trixie ]]; then
    echo "build-web: the browser build is made on Debian 13 (or on Debian 12 in a Debian 13 chroot)," \
        "not on ${release:-this system}" >&2
    exit 1
fi

qt_source_version=$(dpkg-query -W -f='${Version}' qt6-base-dev-tools)
qt_version=${qt_source_version%%+*}
qt_version=${qt_version%%-*}
emscripten_version=$(dpkg-query -W -f='${Version}' emscripten)
emscripten_upstream=${emscripten_version%%[~+-]*}
prefix=$cache/qt-$qt_version-wasm-emscripten-$emscripten_upstream

# Qt's configure finds emscripten through an emsdk folder ($EMSDK): it runs
# $EMSDK/<root>/emcc, <root> read from the EMSCRIPTEN_ROOT line of
# $EMSDK/.emscripten as emsdk writes it. Debian's emscripten package has no
# such folder; this one points into what the package installs (emscripten
# itself keeps reading Debian's own settings beside its emcc).
# Made once, in one step, as builds side by side share it.
emsdk=$cache/emsdk-$emscripten_upstream
emsdk_settings="EMSCRIPTEN_ROOT = emsdk_path + '/upstream/emscripten'"
if [[ ! -e $emsdk/upstream/emscripten/emcc || "$(cat "$emsdk/.emscripten" 2>/dev/null)" != "$emsdk_settings" ]]; then
    mkdir -p "$cache"
    partial=$(mktemp -d -p "$cache" emsdk.XXXXXX)
    chmod 755 "$partial"
    mkdir -p "$partial/upstream"
    ln -s /usr/share/emscripten "$partial/upstream/emscripten"
    printf '%s\n' "$emsdk_settings" >"$partial/.emscripten"
    rm -rf "$emsdk"
    mv -T "$partial" "$emsdk"
fi
export EMSDK=$emsdk

# What is built: Core, Gui and Widgets with the wasm platform plugin, single
# threaded (no cross-origin isolation needed from the host), static, release.
# As a unity build (Qt's own: its sources compiled a batch at a time), and
# with every feature the program does not use left out, so that a cold build
# fits a small CI machine: with both, Qt's build compiles 437 files instead of
# 865, and the program's .wasm is 11.1 MB instead of 13.3.
configure_options=(
    -platform wasm-emscripten -static -release -no-feature-thread
    -unity-build
    -qt-host-path /usr
    -nomake examples -nomake tests -nomake benchmarks
    # Modules the program does not link. (OpenGL stays: the wasm platform
    # plugin draws through it.)
    -no-feature-sql -no-feature-network -no-feature-printsupport -no-feature-testlib
    -no-feature-concurrent -no-feature-xml -no-feature-dbus
    # Image formats beyond PNG (Qt's own style icons), which static plugins
    # would bring into every program, and those nothing here reads or writes.
    -no-feature-jpeg -no-feature-gif -no-feature-ico
    -no-feature-imageformat_ppm -no-feature-imageformat_xbm
    # Documents, and what a desktop session has that a page does not.
    -no-feature-pdf -no-feature-textodfwriter -no-feature-textmarkdownreader
    -no-feature-textmarkdownwriter -no-feature-sessionmanager -no-feature-systemtrayicon
    # The program opens no file, so needs no MIME types (nor the XML reader
    # that parses their database); it shows no dates, takes no options and
    # shares no memory.
    -no-feature-mimetype -no-feature-xmlstream
    -no-feature-islamiccivilcalendar -no-feature-jalalicalendar
    -no-feature-sharedmemory -no-feature-commandlineparser
    -no-feature-identityproxymodel -no-feature-transposeproxymodel
    -no-feature-concatenatetablesproxymodel
    -no-feature-undocommand -no-feature-undostack -no-feature-undogroup -no-feature-undoview
    # Widgets the program never makes: it makes labels, push buttons, scroll
    # bars, a line edit, a plain-text edit and a message box. (A label's
    # movie stays: the program's accessible labels ask for it.)
    -no-feature-graphicsview -no-feature-mdiarea -no-feature-dockwidget -no-feature-statusbar
    -no-feature-toolbox -no-feature-splitter -no-feature-fontcombobox -no-feature-datetimeedit
    -no-feature-calendarwidget -no-feature-dial -no-feature-lcdnumber -no-feature-progressbar
    -no-feature-commandlinkbutton -no-feature-keysequenceedit -no-feature-splashscreen
    -no-feature-textbrowser -no-feature-syntaxhighlighter -no-feature-scroller
    -no-feature-mainwindow -no-feature-toolbar -no-feature-menubar -no-feature-tabwidget
    -no-feature-tabbar -no-feature-spinbox -no-feature-combobox
    # Item views and their models, and dialogs other than the message box.
    -no-feature-treewidget -no-feature-tablewidget -no-feature-listwidget -no-feature-columnview
    -no-feature-treeview -no-feature-tableview -no-feature-datawidgetmapper
    -no-feature-filesystemmodel -no-feature-fscompleter
    -no-feature-filedialog -no-feature-colordialog -no-feature-fontdialog
    -no-feature-progressdialog -no-feature-errormessage -no-feature-wizard -no-feature-inputdialog
)
# The time stamps Qt's own resources carry (rcc) are the date of the source's
# newest debian/changelog entry, as Debian's own builds take it, and the
# source files' paths the compiler writes (__FILE__) are relative to the
# build's work folder: every build of this Qt, on any machine, at any commit
# of this program, makes the same libraries.
time_stamps="SOURCE_DATE_EPOCH from debian/changelog; -ffile-prefix-map=WORK=."
key=$(printf '%s\n' "qt6-base $qt_source_version" "emscripten $emscripten_version" \
    "${configure_options[@]}" "$time_stamps")

if [[ -f $prefix/.telvo-build-key && "$(cat "$prefix/.telvo-build-key")" == "$key" ]]; then
    echo "build-web: reusing $prefix" >&2
else
    echo "build-web: building Qt $qt_version for WebAssembly into $prefix" >&2
    # Built in the temporary folder (in the chroot, a tmpfs of its own), as
    # nothing of the build is kept: its objects are not written to the disk.
    work=$(mktemp -d -p "${TMPDIR:-/tmp}" "build-qt-$qt_version-wasm.XXXXXX")
    trap 'rm -rf "$work"' EXIT
    rm -rf "$prefix.partial"
    started=$SECONDS
    (
        cd "$work"
        apt-get source -q --download-only "qt6-base=$qt_source_version"
        dpkg-source -x "qt6-base_$qt_source_version.dsc" src
    ) >&2
    (
        SOURCE_DATE_EPOCH=$(dpkg-parsechangelog -l "$work/src/debian/changelog" -STimestamp)
        export SOURCE_DATE_EPOCH
        cd "$work"
        mkdir build
        cd build
        "$work/src/configure" -prefix "$prefix.partial" "${configure_options[@]}" \
            -- -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/"$(dpkg-architecture -qDEB_HOST_MULTIARCH)"/cmake \
            -DCMAKE_C_FLAGS="-ffile-prefix-map=$work=." -DCMAKE_CXX_FLAGS="-ffile-prefix-map=$work=."
        cmake --build . --parallel "${TELVO_WEB_JOBS:-4}"
        cmake --install .
    ) >&2
    printf '%s\n' "$key" >"$prefix.partial/.telvo-build-key"
    rm -rf "$prefix"
    mv "$prefix.partial" "$prefix"
    rm -rf "$work"
    times_file=$(mktemp)
    times >"$times_file"
    cpu=$(tail -n 1 "$times_file")
    rm -f "$times_file"
    echo "build-web: Qt for WebAssembly built in $((SECONDS - started)) s wall," \
        "CPU ${cpu/ / user + } system" >&2
fi

linked=$SECONDS
cmake --preset web -DTELVO_QT_WEB="$prefix" >&2
# The anchor in the same build, so that the two link side by side.
targets=(all)
[[ -n ${TELVO_WEB_ANCHOR:-} ]] && targets+=(web_anchor)
cmake --build --preset web --target "${targets[@]}" >&2
echo "build-web: the program built into build/web/ in $((SECONDS - linked)) s" >&2
if [[ -n ${TELVO_WEB_ANCHOR:-} ]]; then
    echo "build-web: the anchor built into build/web/anchor/ with it" >&2
fi

if [[ $mode == zip ]]; then
    python3 scripts/web-zip.py build/web/page "build/torres-de-telvo-$(sed -n 's/^ *VERSION \([0-9.]*\)$/\1/p' CMakeLists.txt | head -n 1)-web.zip"
fi
serve
