# Shared by the packaging tests: a scratch folder removed on every way out, a failure
# that says what was wrong, and make run afresh (not as a child of the make that runs the
# tests, whose job server it could not reach).
set -eu
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT INT TERM
unset MAKEFLAGS MFLAGS MAKELEVEL

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# The files the door installs under a prefix, one a line, sorted.
installed_files() {
  prefix=$1
  {
    echo "$prefix/games/craps"
    echo "$prefix/share/man/man6/craps.6.gz"
    docs="$prefix/share/doc/stoopside-craps"
    echo "$docs/README.md"
    echo "$docs/copyright"
    echo "$docs/changelog.gz"
    for sample in "$source"/examples/*.cfg "$source"/examples/craps-* "$source"/examples/logrotate; do
      echo "$docs/$(basename "$sample")"
    done
    (cd "$source/examples" && find league -type f) | sed "s|^|$docs/|"
    # The pictures the README shows, at the same relative paths as in the checkout.
    for picture in "$source"/docs/*.png; do
      echo "$docs/docs/$(basename "$picture")"
    done
  } | LC_ALL=C sort
}

# The program's name and version as the source's header has them.
program_field() {
  sed -n "s/.*$1 = \"\\(.*\\)\";/\\1/p" "$source/common/version.h"
}
name_and_version() {
  echo "$(program_field kProgramName) $(program_field kProgramVersion)"
}

# The package that holds a file, by either of its names where /lib is a link to /usr/lib;
# dpkg -S also lists diversions of the path ("diversion by libc6 from: ..."), which are not
# owners.
owner_of() {
  { dpkg -S "$1" || dpkg -S "/usr$1" || dpkg -S "${1#/usr}"; } 2>/dev/null |
    grep -v '^diversion by ' | head -n 1 | cut -d: -f1
}
