#!/usr/bin/env bash
# Moves the demo's files from STAGE into DATA-DIR: publish.sh STAGE DATA-DIR
# Files in DATA-DIR that the demo does not make stay as they are; the demo's own
# files that were there with other bytes are named.
set -euo pipefail
stage=$1
data=$2
mkdir -p "$data"
made=0 same=0 changed=()
while IFS= read -r -d '' name; do
    if [ ! -e "$data/$name" ] && [ ! -L "$data/$name" ]; then
        made=$((made + 1))
    elif cmp -s "$stage/$name" "$data/$name"; then
        same=$((same + 1))
    else
        changed+=("${name#./}")
    fi
    mkdir -p "$data/$(dirname "$name")"
    mv -f "$stage/$name" "$data/$name"
done < <(cd "$stage" && find . -type f -print0 | sort -z)
echo "The demo's files in $(realpath "$data"): $made new, $same as they were."
if [ ${#changed[@]} -gt 0 ]; then
    echo "Rewritten, as they differed from what the demo makes: ${changed[*]}"
fi
echo "Other files there are left as they are."
