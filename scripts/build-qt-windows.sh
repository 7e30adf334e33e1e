#!/usr/bin/env bash
# Builds Qt for 64-bit Windows (MinGW-w64) from Debian's own qt6-base source,
# the very Qt version the Linux build uses, and installs it into a cache
# outside the work tree:
#
#   scripts/build-qt-windows.sh          prints the Qt prefix, building it first if needed
#
# The prefix is ${XDG_CACHE_HOME:-~/.cache}/torres-de-telvo/qt-<version>-mingw64.
# A stamp file in it holds the build key (Debian source version, compiler
# version, this script's configuration); a prefix whose stamp matches is
# reused as it is, any other is built again. Only what the program and its
# tests use is built: Core, Gui, Widgets (the widgets the program makes and
# what they need), Test, the Windows and offscreen platform plugins and the
# Windows styles. Qt's own tools (moc, rcc, uic) are Debian's, from
# qt6-base-dev-tools (QT_HOST_PATH=/usr).
#
# Needs: dpkg-dev (apt-get source), g++-mingw-w64-x86-64-posix, cmake, ninja,
# perl, and a deb-src entry for the Debian suite (scripts/setup.sh adds it).
# Progress goes to stderr; only the prefix goes to stdout.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
toolchain=$here/cmake/mingw-w64-x86_64.cmake

# The Qt of the Linux build: its host tools run while building, so the Windows
# Qt must be the very same version.
source_version=$(dpkg-query -W -f='${Version}' qt6-base-dev-tools)
qt_version=${source_version%%+*}
qt_version=${qt_version%%-*}
compiler=x86_64-w64-mingw32-g++-posix
compiler_version="$($compiler --version | head -n 1) ($(dpkg-query -W -f='${Version}' g++-mingw-w64-x86-64-posix))"

cache=${XDG_CACHE_HOME:-$HOME/.cache}/torres-de-telvo
prefix=$cache/qt-$qt_version-mingw64

# What is built, besides Qt's defaults for Windows. Every feature the program
# does not use is off, so that a cold build fits a small CI machine.
configure_options=(
    -DCMAKE_BUILD_TYPE=Release
    -DBUILD_SHARED_LIBS=ON
    -DQT_BUILD_EXAMPLES=OFF
    -DQT_BUILD_TESTS=OFF
    -DQT_BUILD_BENCHMARKS=OFF
    -DQT_BUILD_TOOLS_WHEN_CROSSCOMPILING=OFF
    -DFEATURE_separate_debug_info=OFF
    # Modules the program and its tests do not link.
    -DFEATURE_network=OFF
    -DFEATURE_sql=OFF
    -DFEATURE_dbus=OFF
    -DFEATURE_xml=OFF
    -DFEATURE_concurrent=OFF
    -DFEATURE_printsupport=OFF
    -DFEATURE_androiddeployqt=OFF
    # Debian's source leaves out wintab.h, which tablet events need.
    -DFEATURE_tabletevent=OFF
    # The Windows platform plugin of 6.4 does not compile without OpenGL;
    # dynamic OpenGL loads it only when asked for, which this program never does.
    -DINPUT_opengl=dynamic
    -DFEATURE_vulkan=OFF
    # Image formats beyond PNG (Qt's own style icons) are not used.
    -DFEATURE_jpeg=OFF
    -DFEATURE_gif=OFF
    -DFEATURE_ico=OFF
    -DFEATURE_zstd=OFF
    -DFEATURE_pdf=OFF
    -DFEATURE_textodfwriter=OFF
    -DFEATURE_textmarkdownreader=OFF
    -DFEATURE_textmarkdownwriter=OFF
    -DFEATURE_sessionmanager=OFF
    # Image formats nothing here reads or writes (the tests write PNG).
    -DFEATURE_imageformat_ppm=OFF
    -DFEATURE_imageformat_xbm=OFF
    -DFEATURE_movie=OFF
    # The Direct2D platform plugin (direct2d1_1 decides only whether it is
    # built; direct2d itself stays, as the DirectWrite font engine in Gui needs
    # it): the program runs on the windows plugin, its tests on offscreen and
    # windows, and the packages ship qwindows.dll alone.
    -DFEATURE_direct2d1_1=OFF
    # The program makes no tray icon, and opens no file, so needs no MIME
    # types (nor the XML reader that parses their database).
    -DFEATURE_systemtrayicon=OFF
    -DFEATURE_mimetype=OFF
    -DFEATURE_xmlstream=OFF
    # Calendars other than the Gregorian one, the only one Qt Test's log
    # uses; the program shows no dates.
    -DFEATURE_hijricalendar=OFF
    -DFEATURE_islamiccivilcalendar=OFF
    -DFEATURE_jalalicalendar=OFF
    # Core classes nothing here uses: memory shared between processes, the
    # command-line parser (the program takes no options of its own, Qt Test
    # parses its own) and proxy models no widget left needs.
    -DFEATURE_sharedmemory=OFF
    -DFEATURE_systemsemaphore=OFF
    -DFEATURE_commandlineparser=OFF
    -DFEATURE_identityproxymodel=OFF
    -DFEATURE_transposeproxymodel=OFF
    -DFEATURE_concatenatetablesproxymodel=OFF
    # Widgets the program never makes: it makes labels, push buttons, scroll
    # bars, a line edit, a plain-text edit and message boxes, and those, with
    # their menus and Qt's Windows, Fusion and Vista styles, need none of these.
    -DFEATURE_graphicsview=OFF
    -DFEATURE_mdiarea=OFF
    # (Some stay that the program does not make either, because Qt 6.4 does
    # not compile without them: the main window, its tool bars and menu bar
    # (Widgets' compat/removed_api.cpp), tab bars and widgets, spin boxes,
    # combo boxes, tree and table views and the input dialog (the Vista
    # style), and the file system model (the QtWidgets module header).)
    -DFEATURE_dockwidget=OFF
    -DFEATURE_statusbar=OFF
    -DFEATURE_toolbox=OFF
    -DFEATURE_splitter=OFF
    -DFEATURE_fontcombobox=OFF
    -DFEATURE_datetimeedit=OFF
    -DFEATURE_calendarwidget=OFF
    -DFEATURE_dial=OFF
    -DFEATURE_lcdnumber=OFF
    -DFEATURE_progressbar=OFF
    -DFEATURE_commandlinkbutton=OFF
    -DFEATURE_keysequenceedit=OFF
    -DFEATURE_splashscreen=OFF
    -DFEATURE_textbrowser=OFF
    -DFEATURE_syntaxhighlighter=OFF
    -DFEATURE_scroller=OFF
    # Item views and their models other than those (a line edit's completer
    # keeps its list).
    -DFEATURE_treewidget=OFF
    -DFEATURE_tablewidget=OFF
    -DFEATURE_listwidget=OFF
    -DFEATURE_columnview=OFF
    -DFEATURE_datawidgetmapper=OFF
    -DFEATURE_undoview=OFF
    -DFEATURE_undogroup=OFF
    -DFEATURE_undostack=OFF
    -DFEATURE_undocommand=OFF
    # Dialogs other than the message box.
    -DFEATURE_filedialog=OFF
    -DFEATURE_colordialog=OFF
    -DFEATURE_fontdialog=OFF
    -DFEATURE_progressdialog=OFF
    -DFEATURE_errormessage=OFF
    -DFEATURE_wizard=OFF
    # Bundled third-party code, as Qt for Windows always has it.
    -DFEATURE_system_zlib=OFF
    -DFEATURE_system_pcre2=OFF
    -DFEATURE_system_harfbuzz=OFF
    -DFEATURE_system_libpng=OFF
    # FreeType draws the text of the offscreen platform plugin, which the
    # window tests run on.
    -DFEATURE_system_freetype=OFF
    -DFEATURE_system_doubleconversion=OFF
)
# The DLLs' PE time stamps (set when linking and again when stripping) are the
# date of the source's newest debian/changelog entry, as Debian's own builds
# take it, so that every build of this Qt makes the same DLLs.
# The compiler writes the source files' paths into the DLLs (__FILE__): they
# are given relative to the build's work folder, so that the cache's place
# changes nothing either.
time_stamps="SOURCE_DATE_EPOCH from debian/changelog; -ffile-prefix-map=WORK=."
key=$(printf '%s\n' "qt6-base $source_version" "$compiler_version" "${configure_options[@]}" \
    "$(sha256sum "$toolchain" | cut -d' ' -f1)" "$time_stamps")

if [[ -f $prefix/.telvo-build-key && "$(cat "$prefix/.telvo-build-key")" == "$key" ]]; then
    echo "build-qt-windows: reusing $prefix" >&2
    echo "$prefix"
    exit 0
fi

echo "build-qt-windows: building Qt $qt_version for Windows into $prefix" >&2
work=$cache/build-qt-$qt_version-mingw64
rm -rf "$work" "$prefix.partial"
mkdir -p "$work"
started=$SECONDS
(
    cd "$work"
    apt-get source -q --download-only "qt6-base=$source_version" >&2
    dpkg-source -x "qt6-base_$source_version.dsc" src >&2
) >&2
SOURCE_DATE_EPOCH=$(dpkg-parsechangelog -l "$work/src/debian/changelog" -STimestamp)
export SOURCE_DATE_EPOCH
cmake -S "$work/src" -B "$work/build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_INSTALL_PREFIX="$prefix.partial" \
    -DQT_HOST_PATH=/usr \
    -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/"$(dpkg-architecture -qDEB_HOST_MULTIARCH)"/cmake \
    -DCMAKE_C_FLAGS="-ffile-prefix-map=$work=." \
    -DCMAKE_CXX_FLAGS="-ffile-prefix-map=$work=." \
    "${configure_options[@]}" >&2
# What the build compiles, counted as its object files: unlike its CPU time
# on a shared machine, the same for every build of one configuration.
objects=$(ninja -C "$work/build" -t targets all | grep -c '\.obj:')
echo "build-qt-windows: compiling $objects object files" >&2
cmake --build "$work/build" --parallel "$(nproc)" >&2
cmake --install "$work/build" --strip >&2
printf '%s\n' "$key" >"$prefix.partial/.telvo-build-key"
rm -rf "$prefix"
mv "$prefix.partial" "$prefix"
rm -rf "$work"
# Wall time, and the CPU time (user, system) of every process the build ran.
# (times runs here, not in a subshell, which would see no children of its own.)
times_file=$(mktemp)
times >"$times_file"
cpu=$(tail -n 1 "$times_file")
rm -f "$times_file"
echo "build-qt-windows: built $objects object files in $((SECONDS - started)) s wall," \
    "CPU ${cpu/ / user + } system" >&2
echo "$prefix"
