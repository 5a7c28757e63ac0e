#!/bin/sh
# make package: the .deb in build/, its files under /usr and nothing else, its Depends
# worked out from the door's own libraries, and a door inside that runs.
# Usage: package_test.sh <source folder> <package file name>
source=${1:?usage: package_test.sh <source folder> <package file name>}
name=${2:?usage: package_test.sh <source folder> <package file name>}
. "$(dirname "$0")/common.sh"

deb="$source/build/$name"
rm -f "$deb"
make -s -C "$source" package >"$scratch/log" 2>&1 || { cat "$scratch/log"; fail "make package"; }
[ -f "$deb" ] || fail "no $name in build/"

dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print substr($6, 2) }' | LC_ALL=C sort >"$scratch/got"
installed_files /usr >"$scratch/want"
diff -u "$scratch/want" "$scratch/got" || fail "the package's files"
dpkg-deb -c "$deb" | awk '{ print $6 }' | grep -v '^\./$' | grep -v '^\./usr/' &&
  fail "the package holds entries outside /usr"

depends=$(dpkg-deb -f "$deb" Depends)
dpkg-deb -x "$deb" "$scratch/unpacked"
door="$scratch/unpacked/usr/bin/craps"
# Depends is what the door's own shared libraries come from, each with a version, and
# nothing else.
readelf -d "$door" | sed -n 's/.*Shared library: \[\(.*\)\]/\1/p' >"$scratch/needed"
grep -q '^libc\.so' "$scratch/needed" || fail "the door needs no libc?"
while read -r library; do
  # The copy the loader takes, not another architecture's of the same name.
  path=$(ldd "$door" | awk -v lib="$library" '
    $1 == lib { print $3 } $1 ~ ("/" lib "$") { print $1 }')
  [ -n "$path" ] || fail "the loader finds no $library"
  owner=$(dpkg -S "$path" 2>/dev/null | head -n 1 | cut -d: -f1)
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
[ "$(dpkg-deb -f "$deb" Version)" = "$(program_field kProgramVersion)" ] || fail "package version"

version=$("$door" --version)
[ "$version" = "$(name_and_version)" ] || fail "the packaged door says '$version'"
echo "package as expected: Depends: $depends"
