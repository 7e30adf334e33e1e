#!/usr/bin/env bash
# Checks the deb-src entries that setup.sh makes from a machine's apt sources
# (`setup.sh deb-src FOLDER RELEASE`), for folders of sample sources in both of
# apt's formats, and the deb entries of the Debian package's chroots
# (`setup.sh deb-entries FOLDER RELEASE`). The samples' URIs are plain words: the entries copy whatever a
# machine's sources name, and this test names no archive.
#
#   setup-deb-src.sh SETUP.SH
set -euo pipefail

setup=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# check NAME FOLDER EXPECTED [MODE]: the entries made for bookworm from FOLDER
# by setup.sh's MODE (deb-src).
check() {
    local name=$1 folder=$2 expected=$3 mode=${4:-deb-src} got
    if ! got=$(bash "$setup" "$mode" "$folder" bookworm 2>&1); then
        echo "FAIL: $name: setup.sh $mode failed: $got"
        failures=$((failures + 1))
        return
    fi
    if [[ "$got" != "$expected" ]]; then
        echo "FAIL: $name"
        diff -u <(printf '%s\n' "$expected") <(printf '%s\n' "$got") || true
        failures=$((failures + 1))
        return
    fi
    echo "PASS: $name"
}

# deb822, as Debian 12 installs it, with the cases apt reads differently.
mkdir -p "$work/deb822/sources.list.d"
cat >"$work/deb822/sources.list.d/debian.sources" <<'SOURCES'
Types: deb
# a comment inside a paragraph
URIs: SOURCE-ONE
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

# The security suite, with its source already there.
Types: deb deb-src
URIs: SOURCE-TWO
Suites: bookworm-security
Components: main contrib

Types: deb
URIs: SOURCE-OFF
Suites: bookworm
Components: main
Enabled: no

Types: deb-src
URIs: SOURCE-SRC-ONLY
Suites: bookworm
Components: main

Types: deb
URIs: SOURCE-OTHER-RELEASE
Suites: trixie
Components: main

types: deb
uris: SOURCE-THREE
suites: trixie bookworm-backports
components: main
signed-by:
 -----BEGIN PGP PUBLIC KEY BLOCK-----
 .
 KEY
 -----END PGP PUBLIC KEY BLOCK-----
SOURCES
# A second file whose last paragraph ends the file without a blank line.
printf 'Types: deb\nURIs: SOURCE-FOUR\nSuites: bookworm\nComponents: main' \
    >"$work/deb822/sources.list.d/more.sources"
check "deb822 paragraphs: deb kept, deb-src only, disabled and other releases left out" \
    "$work/deb822" "Types: deb-src
URIs: SOURCE-ONE
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb-src
URIs: SOURCE-TWO
Suites: bookworm-security
Components: main contrib

Types: deb-src
URIs: SOURCE-THREE
Suites: bookworm-backports
Components: main
Signed-By:
 -----BEGIN PGP PUBLIC KEY BLOCK-----
 .
 KEY
 -----END PGP PUBLIC KEY BLOCK-----

Types: deb-src
URIs: SOURCE-FOUR
Suites: bookworm
Components: main"

# The same paragraphs as deb entries, for a chroot of the release.
check "deb822 paragraphs as deb entries" "$work/deb822" "Types: deb
URIs: SOURCE-ONE
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb
URIs: SOURCE-TWO
Suites: bookworm-security
Components: main contrib

Types: deb
URIs: SOURCE-THREE
Suites: bookworm-backports
Components: main
Signed-By:
 -----BEGIN PGP PUBLIC KEY BLOCK-----
 .
 KEY
 -----END PGP PUBLIC KEY BLOCK-----

Types: deb
URIs: SOURCE-FOUR
Suites: bookworm
Components: main" deb-entries

# The one-line format, in sources.list and in a .list file.
mkdir -p "$work/one-line/sources.list.d"
cat >"$work/one-line/sources.list" <<'SOURCES'
# deb SOURCE-COMMENTED bookworm main

deb [arch=amd64 signed-by=/etc/apt/keyrings/one.gpg] SOURCE-ONE bookworm main non-free-firmware
  deb [ signed-by=/etc/apt/keyrings/two.gpg ] SOURCE-TWO bookworm-updates main
deb SOURCE-THREE bookworm/updates main # an older security suite
deb-src SOURCE-SRC-ONLY bookworm main
deb SOURCE-OTHER-RELEASE trixie main
deb SOURCE-FLAT ./
SOURCES
cat >"$work/one-line/sources.list.d/extra.list" <<'SOURCES'
deb SOURCE-THREE bookworm/updates main
deb	SOURCE-FOUR	bookworm	main
SOURCES
check "one-line entries: options, comments and a repeated entry" "$work/one-line" \
    "Types: deb-src
URIs: SOURCE-ONE
Suites: bookworm
Components: main non-free-firmware
Signed-By: /etc/apt/keyrings/one.gpg

Types: deb-src
URIs: SOURCE-TWO
Suites: bookworm-updates
Components: main
Signed-By: /etc/apt/keyrings/two.gpg

Types: deb-src
URIs: SOURCE-THREE
Suites: bookworm/updates
Components: main

Types: deb-src
URIs: SOURCE-FOUR
Suites: bookworm
Components: main"

# apt reads only sources.list, *.list and *.sources; the rest is switched off.
mkdir -p "$work/disabled/sources.list.d"
for name in old.list.disabled old.sources.save old.list~ old.sources.dpkg-old; do
    printf 'deb SOURCE-OFF bookworm main\n' >"$work/disabled/sources.list.d/$name"
done
check "files apt does not read give nothing" "$work/disabled" ""
check "a folder without sources gives nothing" "$work/nothing" ""

[[ $failures -eq 0 ]]
