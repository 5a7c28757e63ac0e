#!/bin/sh
# A version bump reaches everything: in a copy of the source, packaged once, a new version
# in common/version.h, the title's artwork and the changelog, then make package again, as
# a maintainer would, with no configure asked for: the package's name and version, the
# door's --version and the manual page say the new version.
# Usage: version_bump_test.sh <source folder>
source=${1:?usage: version_bump_test.sh <source folder>}
. "$(dirname "$0")/common.sh"

old=$(program_field kProgramVersion)
new="$old.1"
arch=$(dpkg --print-architecture)
copy="$scratch/source"
mkdir "$copy"
tar -C "$source" --exclude=./.git --exclude=./build --exclude='./build-*' --exclude=./play \
  --exclude=./fuzz-corpus -cf - . | tar -C "$copy" -xf -

make -s -C "$copy" package >"$scratch/log" 2>&1 || { cat "$scratch/log"; fail "make package"; }
[ -f "$copy/build/stoopside-craps_${old}_$arch.deb" ] || fail "no package of $old to begin with"

sed -i "s/kProgramVersion = \"$old\"/kProgramVersion = \"$new\"/" "$copy/common/version.h"
# The rule after the version is drawn two shorter, to the frame's width, as the build
# demands.
sed -i "s/ VERSION $old\"/ VERSION $new\"/; / VERSION $new\"/{n;s/──\"/\"/}" \
  "$copy/game/title_screen.cpp"
grep -q "kProgramVersion = \"$new\"" "$copy/common/version.h" || fail "version.h not bumped"
grep -q " VERSION $new\"" "$copy/game/title_screen.cpp" || fail "the title's version not bumped"
{
  printf 'stoopside-craps (%s) unstable; urgency=medium\n\n  * A new version.\n\n' "$new"
  sed -n '/^ -- /{p;q}' "$source/packaging/changelog" | sed "s/  .*/  $(date -R)/"
  echo
  cat "$source/packaging/changelog"
} >"$copy/packaging/changelog"

make -s -C "$copy" package >"$scratch/log" 2>&1 || { cat "$scratch/log"; fail "make package after the bump"; }
deb="$copy/build/stoopside-craps_${new}_$arch.deb"
[ -f "$deb" ] || fail "after the bump make package wrote only: $(cd "$copy/build" && ls ./*.deb)"
[ "$(dpkg-deb -f "$deb" Version)" = "$new" ] || fail "the package's version is $(dpkg-deb -f "$deb" Version)"
dpkg-deb -x "$deb" "$scratch/unpacked"
said=$("$scratch/unpacked/usr/games/craps" --version)
[ "$said" = "Stoopside Craps $new" ] || fail "the packaged door says '$said'"
title=$(gzip -dc "$scratch/unpacked/usr/share/man/man6/craps.6.gz" | head -n 1)
case $title in
  *"\"Stoopside Craps $new\""*) ;;
  *) fail "the packaged manual page's title line: $title" ;;
esac
echo "a bump from $old to $new reaches the package's name, its door and its manual page"
