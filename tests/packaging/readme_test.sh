#!/bin/sh
# The README describes every option and command the door's --help lists, in the options
# table or in a command's line.
# Usage: readme_test.sh <README> <door binary>
readme=${1:?usage: readme_test.sh <README> <door binary>}
door=${2:?usage: readme_test.sh <README> <door binary>}
. "$(dirname "$0")/common.sh"

"$door" --help | sed -n 's/^ *\(-[-A-Za-z]*\).*/\1/p' >"$scratch/options"
[ -s "$scratch/options" ] || fail "found no options in --help"
while read -r option; do
  grep -Eq -- "(\`|craps .*)$option([^-A-Za-z]|\$)" "$readme" ||
    fail "the README does not describe $option"
done <"$scratch/options"
echo "the README covers $(wc -l <"$scratch/options") options"
