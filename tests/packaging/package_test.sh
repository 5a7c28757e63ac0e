#!/bin/sh
# make package: the .deb in the build folder, its files under /usr and nothing else, its
# Depends worked out from the door's own libraries, lintian with no error or warning, the
# door hardened, and a door inside that runs. For a cross build, ARCH names the
# architecture and EMULATOR runs its programs here.
# Usage: package_test.sh <source folder> <package file name> [ARCH EMULATOR]
source=${1:?usage: package_test.sh <source folder> <package file name> [ARCH EMULATOR]}
name=${2:?usage: package_test.sh <source folder> <package file name> [ARCH EMULATOR]}
arch=${3:-}
emulator=${4:-}
. "$(dirname "$0")/common.sh"

if [ -n "$arch" ]; then
  build=build-$arch
  set -- ARCH="$arch"
else
  build=build
  set --
fi
deb="$source/$build/$name"
rm -f "$deb"
make -s -C "$source" package "$@" >"$scratch/log" 2>&1 || { cat "$scratch/log"; fail "make package"; }
[ -f "$deb" ] || fail "no $name in $build/"

dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print substr($6, 2) }' | LC_ALL=C sort >"$scratch/got"
installed_files /usr >"$scratch/want"
diff -u "$scratch/want" "$scratch/got" || fail "the package's files"
dpkg-deb -c "$deb" | awk '{ print $6 }' | grep -v '^\./$' | grep -v '^\./usr/' &&
  fail "the package holds entries outside /usr"

depends=$(dpkg-deb -f "$deb" Depends)
dpkg-deb -x "$deb" "$scratch/unpacked"
door="$scratch/unpacked/usr/games/craps"
# Depends is what the door's own shared libraries come from, each with a version, and
# nothing else. The door's own loader (under the emulator for another architecture's door)
# says which copy of each it takes.
readelf -d "$door" | sed -n 's/.*Shared library: \[\(.*\)\]/\1/p' >"$scratch/needed"
grep -q '^libc\.so' "$scratch/needed" || fail "the door needs no libc?"
loader=$(readelf -l "$door" | sed -n 's/.*Requesting program interpreter: \(.*\)\]$/\1/p')
[ -n "$loader" ] || fail "the door names no program interpreter"
$emulator "$loader" --list "$door" >"$scratch/loaded" || fail "the loader cannot list the door's libraries"
while read -r library; do
  path=$(awk -v lib="$library" '$1 == lib { print $3 } $1 ~ ("/" lib "$") { print $1 }' \
    "$scratch/loaded")
  [ -n "$path" ] || fail "the loader finds no $library"
  # With /lib a link to /usr/lib, dpkg may know the file by the other name.
  owner=$({ dpkg -S "$path" || dpkg -S "/usr$path" || dpkg -S "${path#/usr}"; } 2>/dev/null |
    head -n 1 | cut -d: -f1)
  [ -n "$owner" ] || fail "no package holds $library"
  echo "$owner"
  case ", $depends" in
    *", $owner (>= "[0-9]*) ;;
    *) fail "Depends '$depends' does not name $owner (for $library) with a version" ;;
  esac
done <"$scratch/needed" >"$scratch/owned"
LC_ALL=C sort -u "$scratch/owned" >"$scratch/owners"
echo "$depends" | tr ',' '\n' | sed 's/^ *//; s/ .*//' | LC_ALL=C sort -u >"$scratch/named"
diff -u "$scratch/owners" "$scratch/named" || fail "Depends names a package the door does not load"
[ "$(dpkg-deb -f "$deb" Package)" = stoopside-craps ] || fail "package name"
[ "$(dpkg-deb -f "$deb" Architecture)" = "${arch:-$(dpkg --print-architecture)}" ] ||
  fail "package architecture $(dpkg-deb -f "$deb" Architecture)"
version=$(dpkg-deb -f "$deb" Version)
[ "$version" = "$(program_field kProgramVersion)" ] || fail "package version"
changed=$(dpkg-parsechangelog -l "$source/packaging/changelog" -S Version)
[ "$changed" = "$version" ] || fail "the changelog's latest entry is $changed, the package $version"

# Debian's own verdict: informational tags at most.
lintian --display-info --fail-on error,warning "$deb" >"$scratch/lintian" 2>&1 ||
  { cat "$scratch/lintian"; fail "lintian"; }
informational=$(sed -n 's/^I: [^ ]* \([^ ]*\).*/\1/p' "$scratch/lintian" | sort -u | tr '\n' ' ' | sed 's/ $//')

# Hardened as Debian builds: hardening-check says yes to every line it can judge here.
# Two it cannot: stack-clash protection shows only in a function whose frame needs a loop
# of probes, which the door has none of ("unknown"), and Debian 12's C start-up files carry
# no control-flow marks, so no program linked with them gets one (ignored). For those two
# the door's own code is checked for the flags it was compiled with, recorded in the debug
# information of the build's unstripped copy.
hardening-check --nocfprotection "$door" >"$scratch/hardening" 2>"$scratch/hardening-errors" ||
  { cat "$scratch/hardening" "$scratch/hardening-errors"; fail "hardening-check"; }
sed -n '2,$p' "$scratch/hardening" | grep -v -E ': yes( \(.*\))?$' |
  grep -v -e '^ Stack clash protection: unknown, no -fstack-clash-protection instructions found$' \
    -e '^ Control flow integrity: no, not found! (ignored)$' && fail "hardening-check: not all yes"
case "${arch:-$(dpkg --print-architecture)}" in
  amd64 | i386) control_flow=-fcf-protection=full ;;
  arm64) control_flow=-mbranch-protection=standard ;;
  *) control_flow="" ;;
esac
readelf --debug-dump=info "$source/$build/craps" | grep 'DW_AT_producer' | grep -v ' -fstack-clash-protection' | grep -q . &&
  fail "a part of the door compiled without -fstack-clash-protection"
if [ -n "$control_flow" ]; then
  readelf --debug-dump=info "$source/$build/craps" | grep 'DW_AT_producer' | grep -v -e " $control_flow" | grep -q . &&
    fail "a part of the door compiled without $control_flow"
fi

version=$($emulator "$door" --version)
[ "$version" = "$(name_and_version)" ] || fail "the packaged door says '$version'"
echo "package as expected: Depends: $depends; lintian: no error or warning" \
  "(informational: ${informational:-none})"
cat "$scratch/hardening"
