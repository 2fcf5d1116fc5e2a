#!/usr/bin/env bash
# Builds the demo data set and runs the programs on it: demo.sh BUILD-DIR DATA-DIR
set -euo pipefail
build=$(realpath "$1")
data=$2
rm -rf "$data"
mkdir -p "$data"

header() {  # what a ZFA file's header says
    local v n t
    v=$(od -An -tu2 -j4 -N2 "$1" | tr -d ' ')
    read -r n t < <(od -An -td4 -j8 -N8 "$1")
    if [ $((v / 256)) -eq 1 ]; then
        echo "version 1: $n tile spans, $t ticks long"
    else
        echo "version $((v / 256)): $n frames of $t ticks"
    fi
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

echo
here=$(dirname "$(realpath "$0")")
"$here/lutgen-demo.sh" "$build" "$data"
