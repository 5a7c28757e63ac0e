#!/bin/sh
# The manual page as built renders without a single groff warning, man formats it, its
# title line names the version the door says, and it describes every option the door's
# --help lists.
# Usage: manual_page_test.sh <manual page> <door binary>
page=${1:?usage: manual_page_test.sh <manual page> <door binary>}
door=${2:?usage: manual_page_test.sh <manual page> <door binary>}
. "$(dirname "$0")/common.sh"

groff -man -ww -z "$page" 2>"$scratch/warnings" || fail "groff failed"
[ ! -s "$scratch/warnings" ] || { cat "$scratch/warnings"; fail "groff warnings"; }

MANWIDTH=80 man -l "$page" 2>"$scratch/man-errors" >"$scratch/page"
[ ! -s "$scratch/man-errors" ] || { cat "$scratch/man-errors"; fail "man -l complained"; }
for section in NAME SYNOPSIS DESCRIPTION OPTIONS FILES "EXIT STATUS"; do
  grep -q "^$section\$" "$scratch/page" || fail "the page has no $section section"
done

version=$("$door" --version)
head -n 1 "$page" | grep -qF "\"$version\"" || fail "the title line is not of $version: $(head -n 1 "$page")"

"$door" --help | sed -n 's/^ *\(-[-A-Za-z]*\).*/\1/p' >"$scratch/options"
[ -s "$scratch/options" ] || fail "found no options in --help"
while read -r option; do
  grep -q -- "^ *$option\\b" "$scratch/page" || fail "the page does not describe $option"
done <"$scratch/options"
echo "manual page renders clean and covers $(wc -l <"$scratch/options") options"
