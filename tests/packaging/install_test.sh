#!/bin/sh
# make install into a scratch DESTDIR, with the default prefix and with one given: exactly
# the door (the optimised build), its manual page, the README with its pictures and the
# samples, all under the prefix, the monthly reset's samples naming the door there.
# Usage: install_test.sh <source folder>
source=${1:?usage: install_test.sh <source folder>}
. "$(dirname "$0")/common.sh"

for case in "default:/usr/local" "/opt/stoopside:/opt/stoopside"; do
  given=${case%%:*}
  prefix=${case#*:}
  root="$scratch/root-$(echo "$prefix" | tr / _)"
  # The default case gives no PREFIX at all, as a sysop would.
  if [ "$given" = default ]; then set --; else set -- PREFIX="$prefix"; fi
  make -s -C "$source" install DESTDIR="$root" "$@" >"$scratch/log" 2>&1 ||
    { cat "$scratch/log"; fail "make install $*"; }
  # Everything the tree holds, folders aside, with DESTDIR taken off.
  (cd "$root" && find . ! -type d | sed 's|^\.||' | LC_ALL=C sort) >"$scratch/got"
  installed_files "$prefix" >"$scratch/want"
  diff -u "$scratch/want" "$scratch/got" || fail "installed files for prefix $prefix"
  cmp -s "$root$prefix/games/craps" "$source/build/craps" ||
    fail "the installed door is not the optimised build's"
  gzip -dc "$root$prefix/share/man/man6/craps.6.gz" | cmp -s - "$source/build/craps.6" ||
    fail "the installed manual page differs from the build's"
  gzip -dc "$root$prefix/share/doc/stoopside-craps/changelog.gz" |
    cmp -s - "$source/packaging/changelog" || fail "the installed changelog differs from the source"
  # The monthly reset's copies run this install's door.
  docs="$root$prefix/share/doc/stoopside-craps"
  [ "$(awk '!/^#/ && NF { print $7 }' "$docs/craps-reset.cron")" = "$prefix/games/craps" ] ||
    fail "the installed cron line runs no $prefix/games/craps: $(grep -v '^#' "$docs/craps-reset.cron")"
  grep -qx "ExecStart=$prefix/games/craps .*" "$docs/craps-reset.service" ||
    fail "the installed service runs no $prefix/games/craps"
  version=$("$root$prefix/games/craps" --version)
  [ "$version" = "$(name_and_version)" ] || fail "installed door says '$version'"

  # make uninstall takes away exactly that, and the door's documentation folder; a file
  # of someone else's beside the door stays.
  echo mine >"$root$prefix/games/other"
  make -s -C "$source" uninstall DESTDIR="$root" "$@" >"$scratch/log" 2>&1 ||
    { cat "$scratch/log"; fail "make uninstall $*"; }
  left=$(cd "$root" && find . ! -type d | sed 's|^\.||')
  [ "$left" = "$prefix/games/other" ] || fail "after make uninstall: $left"
  [ ! -e "$root$prefix/share/doc/stoopside-craps" ] || fail "the documentation folder is left"
  make -s -C "$source" uninstall DESTDIR="$root" "$@" >/dev/null 2>&1 &&
    fail "a second uninstall found something to remove"
done
echo "install trees as expected"
