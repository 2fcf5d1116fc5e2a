#!/usr/bin/env bash
# Makes the demo's palettes and builds the editor's shade tables and its
# translucency table with lutgen: lutgen-demo.sh BUILD-DIR DATA-DIR
# The inputs (LUTGEN.INI and the palettes) stay in DATA-DIR/source.
set -euo pipefail
build=$(cd "$1" && pwd)
mkdir -p "$2/source"
data=$(cd "$2" && pwd)
lutgen=$build/bin/lutgen
work=$data/source

"$build/demo/makepal" "$work"
cat > "$work/LUTGEN.INI" <<'INI'
; Tables for the editor: 64 shade rows, green weighed most.
NumPalLookups=64
WeightR=3
WeightG=4
WeightB=2
GamePal=TORVE.PAL
INI

echo "== Palettes"
for name in TORVE WATER BEAST; do
    cp "$work/$name.PAL" "$data/"
    printf '%-12s %6d bytes\n' "$name.PAL" "$(stat -c %s "$data/$name.PAL")"
done

echo
echo "== lutgen NAME -s NAME.PAL (shade tables)"
for name in NORMAL FLAME COLD BEAST GRAY GRAYISH TOMMY SPIDER1 SPIDER2 SPIDER3 P0 P1 P2 P3; do
    if ! log=$(cd "$work" && "$lutgen" "$name" -s "$name.PAL"); then
        echo "$log"
        exit 1
    fi
    mv "$work/$name.PLU" "$data/"
    printf '%-12s %6d bytes\n' "$name.PLU" "$(stat -c %s "$data/$name.PLU")"
done

echo
echo "== lutgen TRANS -t 50 (translucency table)"
(cd "$work" && "$lutgen" TRANS -t 50)
mv "$work/TRANS.TLU" "$data/"
printf '%-12s %6d bytes\n' TRANS.TLU "$(stat -c %s "$data/TRANS.TLU")"
