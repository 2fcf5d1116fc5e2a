#!/usr/bin/env bash
# Builds the demo data set and runs the programs on it: demo.sh BUILD-DIR DATA-DIR
set -euo pipefail
build=$1
data=$2
rm -rf "$data"
mkdir -p "$data"

header() {  # version, frames, ticks per frame of a ZFA file
    od -An -tu2 -j4 -N2 "$1" | awk '{printf "version %d.%d", int($1/256), $1%256}'
    od -An -td4 -j8 -N8 "$1" | awk '{printf ", %s records/frames, %s ticks\n", $1, $2}'
}

echo "== Demo data in $data"
"$build/demo/makezfa" "$data"
for f in "$data"/*.ZFA; do printf '%-12s %6d bytes  ' "$(basename "$f")" "$(stat -c %s "$f")"; header "$f"; done

echo
echo "== zfaedit -c *.zfa"
(cd "$data" && "$build/tools/zfaedit/zfaedit" -c '*.zfa')

echo
echo "== After the conversion"
for f in "$data"/*.ZFA "$data"/*.BAK; do printf '%-12s %6d bytes  ' "$(basename "$f")" "$(stat -c %s "$f")"; header "$f"; done
