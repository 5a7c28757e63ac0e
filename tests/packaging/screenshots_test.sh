#!/bin/sh
# make screenshots into a scratch folder: one PNG for each captured screen, 80 columns of
# the 8-pixel PC font wide, each made from exactly one screen of the caller's bytes.
# Usage: screenshots_test.sh <source folder> <screenshot_visit program>
source=${1:?usage: screenshots_test.sh <source folder> <screenshot_visit program>}
program=${2:?usage: screenshots_test.sh <source folder> <screenshot_visit program>}
. "$(dirname "$0")/common.sh"

make -s -C "$source" screenshots SCREENSHOTS="$scratch/pictures" >"$scratch/log" 2>&1 ||
  { cat "$scratch/log"; fail "make screenshots"; }
(cd "$scratch/pictures" && ls) >"$scratch/got"
printf '%s\n' menu.png roll.png scores.png title.png >"$scratch/want"
diff -u "$scratch/want" "$scratch/got" || fail "the pictures made"
for picture in "$scratch"/pictures/*.png; do
  description=$(file -b "$picture")
  case "$description" in
    "PNG image data, 640 x "*) ;;
    *) fail "$(basename "$picture"): $description" ;;
  esac
  height=$(echo "$description" | sed 's/^PNG image data, 640 x \([0-9]*\),.*/\1/')
  [ "$height" -ge 160 ] || fail "$(basename "$picture") is only $height pixels high"
done

mkdir "$scratch/screens"
"$program" "$scratch/screens"
clear=$(printf '\033[2J')
for case in "title:to continue <--" "menu:Enter Choice: " "roll:YOUR TOTAL = " \
  "scores:YOU HAVE \$"; do
  screen="$scratch/screens/${case%%:*}.ans"
  [ "$(grep -oF "$clear" "$screen" | wc -l)" -eq 1 ] || fail "$screen is not one screen"
  grep -qF "${case#*:}" "$screen" || fail "$screen does not show '${case#*:}'"
done
echo "pictures as expected"
