#!/usr/bin/env bash
# What setup.sh asks of apt: with every package installed, nothing (no apt-get,
# no sudo: a second run needs no network and no password), and says so; with
# one missing, that one alone, through sudo for a user who is not root; on
# each release, the names that are real packages there (on Debian 13 the
# bridge's library is libatk-bridge2.0-0t64, libatk-bridge2.0-0 only a name
# it provides, which dpkg never reports installed). dpkg-query, apt-get, sudo
# and id are stand-ins on PATH that write down how they were called; nothing
# of the machine's own is touched.
#
#   setup-second-run.sh SETUP.SH
set -euo pipefail

setup=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
mkdir -p "$work/bin"

# dpkg-query -W -f='${Status}' NAME: installed unless NAME is in $work/missing;
# unknown for a name only another package provides ($work/virtual).
cat >"$work/bin/dpkg-query" <<'STAND_IN'
#!/usr/bin/env bash
name=${!#}
echo "$name" >>"$WORK/asked"
if grep -qx -- "$name" "$WORK/virtual" 2>/dev/null; then
    printf 'unknown ok not-installed'
elif grep -qx -- "$name" "$WORK/missing" 2>/dev/null; then
    printf 'deinstall ok config-files'
else
    printf 'install ok installed'
fi
STAND_IN
cat >"$work/bin/apt-get" <<'STAND_IN'
#!/usr/bin/env bash
echo "apt-get $*" >>"$WORK/calls"
STAND_IN
cat >"$work/bin/sudo" <<'STAND_IN'
#!/usr/bin/env bash
echo "sudo $1" >>"$WORK/calls"
exec "$@"
STAND_IN
# A user who is not root.
cat >"$work/bin/id" <<'STAND_IN'
#!/usr/bin/env bash
if [[ $1 == -u ]]; then echo 1000; else exec /usr/bin/id "$@"; fi
STAND_IN
chmod +x "$work/bin/"*

# check NAME RELEASE MISSING VIRTUAL EXPECTED-CALLS: setup.sh deps on RELEASE,
# with the packages MISSING not installed and VIRTUAL only provided; the
# calls of apt-get and sudo it makes, one a line, must be EXPECTED-CALLS.
check() {
    local name=$1 release=$2 missing=$3 virtual=$4 expected=$5 got output status=0
    rm -f "$work/asked" "$work/calls"
    printf '%s\n' $missing >"$work/missing"
    printf '%s\n' $virtual >"$work/virtual"
    printf 'VERSION_CODENAME=%s\n' "$release" >"$work/os-release"
    output=$(WORK=$work TELVO_OS_RELEASE=$work/os-release PATH="$work/bin:$PATH" \
        bash "$setup" deps 2>&1) || status=$?
    got=$(cat "$work/calls" 2>/dev/null || true)
    if [[ $status -ne 0 ]]; then
        echo "FAIL: $name: setup.sh deps ended with $status: $output"
        failures=$((failures + 1))
    elif [[ $got != "$expected" ]]; then
        echo "FAIL: $name: the calls of apt-get and sudo differ"
        diff -u <(printf '%s\n' "$expected") <(printf '%s\n' "$got") || true
        echo "$output"
        failures=$((failures + 1))
    elif [[ -z $expected && $output != *"nothing asked of apt"* ]]; then
        echo "FAIL: $name: setup.sh did not say that it asked nothing of apt: $output"
        failures=$((failures + 1))
    elif [[ -n $virtual ]] && grep -qx -- "$virtual" "$work/asked"; then
        echo "FAIL: $name: setup.sh asked dpkg for $virtual, a name no package of $release has"
        failures=$((failures + 1))
    else
        echo "PASS: $name"
    fi
}

install="apt-get install -y -q --no-install-recommends"
check "Debian 12, every package installed: nothing asked" bookworm "" "" ""
check "Debian 13, every package installed: nothing asked, no name only provided" trixie "" \
    libatk-bridge2.0-0 ""
check "Debian 12, one missing: that one alone, through sudo" bookworm orca "" \
    "sudo apt-get
apt-get update -q
sudo env
$install orca"
check "Debian 13, the bridge's library missing: its t64 name" trixie libatk-bridge2.0-0t64 \
    libatk-bridge2.0-0 "sudo apt-get
apt-get update -q
sudo env
$install libatk-bridge2.0-0t64"
check "Debian 13, its own font package missing" trixie fonts-liberation-sans-narrow "" \
    "sudo apt-get
apt-get update -q
sudo env
$install fonts-liberation-sans-narrow"

if [[ $failures -ne 0 ]]; then
    echo "$failures of the checks failed"
    exit 1
fi
