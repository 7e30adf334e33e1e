#!/usr/bin/env bash
# Sets up a Debian 12 machine for this program, then builds it.
#
#   scripts/setup.sh run    install what is missing, build, open the window
#   scripts/setup.sh test   install what is missing, build, run every test
#   scripts/setup.sh deps   only install what is missing
#
# Only packages that are not installed yet are fetched, with apt-get, through
# sudo when not run as root. Nothing is installed when all are present.
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/.."

# What building, running and testing need, by Debian package name.
packages=(
    g++ cmake ninja-build pkg-config
    qt6-base-dev
    fonts-liberation   # a sans-serif face for the window's texts
    xvfb xauth xdotool # the smoke test drives the real window in a virtual X server
    desktop-file-utils appstream # the checks of the desktop entry and the metainfo
    dpkg-dev file                # cpack -G DEB works out the package's dependencies with them
    lintian python3-debian       # CI checks the Debian package and its copyright file with them
)

install_missing() {
    local missing=()
    for package in "${packages[@]}"; do
        if [[ "$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null)" != "install ok installed" ]]; then
            missing+=("$package")
        fi
    done
    [[ ${#missing[@]} -eq 0 ]] && return 0

    if ! command -v apt-get >/dev/null 2>&1; then
        echo "setup: apt-get was not found; this script sets up Debian 12." >&2
        echo "setup: install these by hand (or their equivalents), then run it again: ${missing[*]}" >&2
        exit 1
    fi
    local sudo=()
    if [[ $(id -u) -ne 0 ]]; then
        if ! command -v sudo >/dev/null 2>&1; then
            echo "setup: run as root, or install sudo, to install: ${missing[*]}" >&2
            exit 1
        fi
        sudo=(sudo)
    fi
    echo "setup: installing ${missing[*]}"
    "${sudo[@]}" apt-get update -q
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
}

case "${1:-}" in
deps)
    install_missing
    ;;
run)
    install_missing
    cmake --preset release
    cmake --build --preset release
    exec ./build/release/torres-de-telvo
    ;;
test)
    install_missing
    cmake --workflow --preset dev
    ;;
*)
    echo "usage: $0 run|test|deps" >&2
    exit 2
    ;;
esac
