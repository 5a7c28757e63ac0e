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
  owner=$(owner_of "$path")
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
# Debian 13's hardening-check also asks every program, whatever its architecture, for
# arm64's branch protection: ignored, as only arm64 has it and there Debian 12's start-up
# files lack its marks as they lack x86's; the flag is checked below.
judged=--nocfprotection
hardening-check --help 2>&1 | grep -q -- --nobranchprotection && judged="$judged --nobranchprotection"
# shellcheck disable=SC2086
hardening-check $judged "$door" >"$scratch/hardening" 2>"$scratch/hardening-errors" ||
  { cat "$scratch/hardening" "$scratch/hardening-errors"; fail "hardening-check"; }
sed -n '2,$p' "$scratch/hardening" | grep -v -E ': yes( \(.*\))?$' |
  grep -v -e '^ Stack clash protection: unknown, no -fstack-clash-protection instructions found$' \
    -e '^ Control flow integrity: no, not found! (ignored)$' \
    -e '^ Branch Protection: no, not found! (ignored)$' && fail "hardening-check: not all yes"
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

# The monthly reset's examples run the packaged door as shipped: the cron line's program
# is in the package, and systemd takes the units, the door at the path they name (checked
# on the unpacked door, for systemd looks for the program).
docs="$scratch/unpacked/usr/share/doc/stoopside-craps"
program=$(awk '!/^#/ && NF { print $7 }' "$docs/craps-reset.cron")
[ -n "$program" ] && [ -x "$scratch/unpacked$program" ] ||
  fail "the cron line runs '$program', which the package does not hold"
[ "$(sed -n 's/^ExecStart=\([^ ]*\).*/\1/p' "$docs/craps-reset.service")" = "$program" ] ||
  fail "the service runs another program than the cron line"
if command -v systemd-analyze >/dev/null 2>&1; then
  mkdir "$scratch/units"
  sed "s|^ExecStart=$program|ExecStart=$scratch/unpacked$program|" "$docs/craps-reset.service" \
    >"$scratch/units/craps-reset.service"
  cp "$docs/craps-reset.timer" "$scratch/units/"
  (cd "$scratch/units" && systemd-analyze verify ./craps-reset.service ./craps-reset.timer) \
    >"$scratch/verify" 2>&1 || { cat "$scratch/verify"; fail "systemd-analyze verify"; }
  [ ! -s "$scratch/verify" ] || { cat "$scratch/verify"; fail "systemd-analyze verify complained"; }
  verified="; the reset's units verified"
else
  verified="; no systemd-analyze here for the reset's units"
fi

# A 32-bit door keeps time past 19 January 2038: it imports none of glibc's 32-bit time
# functions, only their 64-bit twins (__clock_gettime64 for clock_gettime, and so on), and
# nothing of the C++ library's that reads the clock for it.
if [ "$(dpkg-architecture -a "${arch:-$(dpkg --print-architecture)}" -q DEB_HOST_ARCH_BITS)" = 32 ]; then
  libc=$(awk '$1 == "libc.so.6" { print $3 }' "$scratch/loaded")
  readelf --dyn-syms --wide "$libc" | awk '$7 != "UND" { sub(/@.*/, "", $8); print $8 }' |
    LC_ALL=C sort -u >"$scratch/libc-symbols"
  # Else the twins below would be looked for in nothing, and never found.
  [ -n "$libc" ] && [ -s "$scratch/libc-symbols" ] && grep -qx __clock_gettime64 "$scratch/libc-symbols" ||
    fail "no 32-bit glibc with 64-bit time functions read (the door's libc: '$libc')"
  readelf --dyn-syms --wide "$door" | awk '$7 == "UND" { sub(/@.*/, "", $8); print $8 }' |
    LC_ALL=C sort -u >"$scratch/imports"
  grep -qx __clock_gettime64 "$scratch/imports" || fail "the 32-bit door does not read the clock in 64 bits"
  while read -r symbol; do
    for twin in "__${symbol}64" "__${symbol}_time64" "__${symbol%_r}64_r"; do
      grep -qx -- "$twin" "$scratch/libc-symbols" &&
        fail "the 32-bit door calls $symbol, whose time_t ends in 2038 (glibc has $twin)"
    done
  done <"$scratch/imports"
  grep -q 'chrono.*system_clock.*now' "$scratch/imports" &&
    fail "the 32-bit door reads the clock through the C++ library's 32-bit time_t"
  verified="$verified; 64-bit time on a 32-bit door"
fi

version=$($emulator "$door" --version)
[ "$version" = "$(name_and_version)" ] || fail "the packaged door says '$version'"
echo "package as expected: Depends: $depends; lintian: no error or warning" \
  "(informational: ${informational:-none})$verified"
cat "$scratch/hardening"
