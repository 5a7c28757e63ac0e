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
for library in libc6 libstdc++6; do
  case ", $depends" in
    *", $library (>= "[0-9]*) ;;
    *) fail "Depends '$depends' does not name $library with a version" ;;
  esac
done
[ "$(dpkg-deb -f "$deb" Package)" = stoopside-craps ] || fail "package name"
[ "$(dpkg-deb -f "$deb" Version)" = 2.1 ] || fail "package version"

dpkg-deb -x "$deb" "$scratch/unpacked"
version=$("$scratch/unpacked/usr/bin/craps" --version)
[ "$version" = "Stoopside Craps 2.1" ] || fail "the packaged door says '$version'"
echo "package as expected: Depends: $depends"
