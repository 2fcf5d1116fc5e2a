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

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
size() { printf '%-12s %6d bytes' "$(basename "$1")" "$(stat -c %s "$1")"; }

echo
echo "== Tile art: maketiles draws the images, arttool create TILES000.ART 0 packs them"
"$build/demo/maketiles" "$work"
t=$work/tile
# Tile 0 is empty; tile 2 steps through the flames 2..5, every 4 ticks.
"$build/tools/arttool/arttool" create "$data/TILES000.ART" 0 --palette "$data/TORVE.PAL" \
    --empty "$t"01.png \
    --anim 3,forward,2 --offset 0,-4 "$t"02.png \
    --offset 0,-4 "$t"03.png --offset 0,-4 "$t"04.png --offset 0,-4 "$t"05.png \
    "$t"{06..17}.png
size "$data/TILES000.ART"; echo

echo
echo "== arttool list TILES000.ART"
(cd "$data" && "$build/tools/arttool/arttool" list TILES000.ART)

echo
echo "== Gamma table"
"$build/demo/makegamma" "$data/GAMMA.DAT" >"$work/gamma.txt"
size "$data/GAMMA.DAT"; printf '  '; cat "$work/gamma.txt"

echo
echo "== Interface art (makegui)"
"$build/demo/makegui" "$data"

rfftool=$build/tools/rfftool/rfftool
echo
echo "== rfftool create TORVE.RFF (palettes, shade tables, TRANS.TLU, GAMMA.DAT)"
(cd "$data" && "$rfftool" create TORVE.RFF TORVE.PAL WATER.PAL BEAST.PAL \
    NORMAL.PLU FLAME.PLU COLD.PLU BEAST.PLU GRAY.PLU GRAYISH.PLU TOMMY.PLU \
    SPIDER1.PLU SPIDER2.PLU SPIDER3.PLU P0.PLU P1.PLU P2.PLU P3.PLU TRANS.TLU GAMMA.DAT &&
    "$rfftool" list TORVE.RFF)

echo
echo "== rfftool create GUI.RFF (MOUSE1.ZBM, FONT1.ZFN)"
(cd "$data" && "$rfftool" create GUI.RFF MOUSE1.ZBM FONT1.ZFN && "$rfftool" list GUI.RFF)

echo
echo "== showdata: the editor's screen start-up on the archives, one frame drawn, two dialogs over it"
(cd "$data" && TORVE_DISPLAY=null "$build/demo/showdata")
echo "Frame saved as $(realpath "$data/DEMO.PNG")"
echo "Dialogs saved as $(realpath "$data/SAVECHG.PNG") and $(realpath "$data/TRIGGER.PNG")"

echo
echo "== showview: HALL.ZFA in the editor's view, then the tile picker at 64 and 20 pixels"
# One script line a frame shown: the picker opens on tile 17, the backdrop;
# Pad* three times gives the smallest cells; Enter picks the tile selected.
cat >"$work/pick.txt" <<'SCRIPT'
wait 2
capture PICK64.PNG
tap Pad*
tap Pad*
tap Pad*
wait 2
capture PICK20.PNG
tap Enter
SCRIPT
(cd "$data" && TORVE_DISPLAY=null TORVE_SCRIPT="$work/pick.txt" "$build/demo/showview")
for f in VIEW PICK64 PICK20; do echo "Saved $(realpath "$data/$f.PNG")"; done
