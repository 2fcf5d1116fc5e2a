#!/usr/bin/env bash
# Makes the demo data set in an empty folder: makedata.sh BUILD-DIR FOLDER
# The inputs stay in FOLDER/source, with REBUILD.sh, which builds the tables,
# the tile art and the archives from them.
set -euo pipefail
build=$(cd "$1" && pwd)
data=$2
here=$(dirname "$(realpath "$0")")
mkdir -p "$data/source"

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
size() { printf '%-12s %6d bytes' "$(basename "$1")" "$(stat -c %s "$1")"; }

echo "== Animations (makezfa)"
"$build/demo/makezfa" "$data"
for f in "$data"/*.ZFA; do size "$f"; printf '  '; header "$f"; done

echo
echo "== zfaedit -c *.zfa"
(cd "$data" && "$build/bin/zfaedit" -c '*.zfa')

echo
echo "== After the conversion"
for f in "$data"/*.ZFA "$data"/*.BAK; do size "$f"; printf '  '; header "$f"; done

echo
echo "== Palettes (makepal) and LUTGEN.INI in source/"
"$build/demo/makepal" "$data/source"
cat >"$data/source/LUTGEN.INI" <<'INI'
; Tables for the editor: 64 shade rows, green weighed most.
NumPalLookups=64
WeightR=3
WeightG=4
WeightB=2
GamePal=TORVE.PAL
INI
for name in TORVE WATER BEAST; do
    cp "$data/source/$name.PAL" "$data/"
    size "$data/$name.PAL"; echo
done

echo
echo "== Tile images (maketiles) in source/"
"$build/demo/maketiles" "$data/source"

echo
echo "== Gamma table"
"$build/demo/makegamma" "$data/GAMMA.DAT"
size "$data/GAMMA.DAT"; echo

echo
echo "== Interface art (makegui)"
"$build/demo/makegui" "$data"

echo
echo "== source/REBUILD.sh: lutgen builds the shade and translucency tables, arttool the"
echo "   tile art, rfftool the archives"
cp "$here/REBUILD.sh" "$data/source/REBUILD.sh"
PATH=$build/bin:$PATH "$data/source/REBUILD.sh"

echo
echo "== arttool list TILES000.ART"
(cd "$data" && "$build/bin/arttool" list TILES000.ART)

echo
echo "== rfftool list TORVE.RFF, GUI.RFF"
(cd "$data" && "$build/bin/rfftool" list TORVE.RFF && "$build/bin/rfftool" list GUI.RFF)
