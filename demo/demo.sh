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

echo "== Demo data in $data (rebuilt on each run: everything in it is replaced)"
"$build/demo/makezfa" "$data"
for f in "$data"/*.ZFA; do printf '%-12s %6d bytes  ' "$(basename "$f")" "$(stat -c %s "$f")"; header "$f"; done

echo
echo "== zfaedit -c *.zfa"
(cd "$data" && "$build/bin/zfaedit" -c '*.zfa')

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
echo "== Tile art: maketiles draws the images into source/, arttool create TILES000.ART 0 packs them"
"$build/demo/maketiles" "$data/source"
t=$data/source/tile
# Tile 0 is empty; tile 2 steps through the flames 2..5, every 4 ticks.
"$build/bin/arttool" create "$data/TILES000.ART" 0 --palette "$data/TORVE.PAL" \
    --empty "$t"01.png \
    --anim 3,forward,2 --offset 0,-4 "$t"02.png \
    --offset 0,-4 "$t"03.png --offset 0,-4 "$t"04.png --offset 0,-4 "$t"05.png \
    "$t"{06..17}.png
size "$data/TILES000.ART"; echo

echo
echo "== arttool list TILES000.ART"
(cd "$data" && "$build/bin/arttool" list TILES000.ART)

echo
echo "== Gamma table"
"$build/demo/makegamma" "$data/GAMMA.DAT" >"$work/gamma.txt"
size "$data/GAMMA.DAT"; printf '  '; cat "$work/gamma.txt"

echo
echo "== Interface art (makegui)"
"$build/demo/makegui" "$data"

rfftool=$build/bin/rfftool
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

zfatool=$build/bin/zfatool
echo
echo "== zfatool info TORCH.ZFA, and the torch as an animated GIF"
(cd "$data" && "$zfatool" info TORCH.ZFA | head -4 && "$zfatool" gif TORCH.ZFA -o TORCH.GIF --scale 2 --crop)

echo
echo "== zfatool import: a GIF made elsewhere (maketiles --gif) as new tiles and FLAME.ZFA,"
echo "   in imported/ beside a copy of the data; its sprite sheet FLAME.PNG"
mkdir -p "$data/imported"
cp "$data/TORVE.RFF" "$data/TILES000.ART" "$data/imported/"
"$build/demo/maketiles" --gif "$data/imported/flame.gif"
(cd "$data/imported" &&
    "$zfatool" import flame.gif -o FLAME.ZFA --art TILES000.ART --first 100 \
        --palette ../TORVE.PAL --origin 160,150 &&
    "$zfatool" info FLAME.ZFA | head -4 &&
    "$zfatool" sheet FLAME.ZFA -o FLAME.PNG --crop --scale 2 --json)

echo
echo "== arttool table TRANS.TLU: a preview of the translucency table"
(cd "$data" && "$build/bin/arttool" table TRANS.TLU --palette TORVE.PAL -o TRANS.PNG)

echo
cat >"$data/source/REBUILD.sh" <<'SH'
#!/usr/bin/env bash
# Rebuilds the tables, the tile art and the archives of demo-data from the inputs
# kept here (LUTGEN.INI, the palettes, the tile images) with the programs on PATH
# (build/release/bin, or installed): run it from demo-data as source/REBUILD.sh.
set -euo pipefail
(cd source &&
    for n in NORMAL FLAME COLD BEAST GRAY GRAYISH TOMMY SPIDER1 SPIDER2 SPIDER3 P0 P1 P2 P3; do
        lutgen "$n" -s "$n.PAL"
    done &&
    lutgen TRANS -t 50 &&
    mv ./*.PLU TRANS.TLU ..)
t=source/tile
arttool create TILES000.ART 0 --palette TORVE.PAL --empty "$t"01.png \
    --anim 3,forward,2 --offset 0,-4 "$t"02.png \
    --offset 0,-4 "$t"03.png --offset 0,-4 "$t"04.png --offset 0,-4 "$t"05.png "$t"{06..16}.png
rfftool create TORVE.RFF TORVE.PAL WATER.PAL BEAST.PAL \
    NORMAL.PLU FLAME.PLU COLD.PLU BEAST.PLU GRAY.PLU GRAYISH.PLU TOMMY.PLU \
    SPIDER1.PLU SPIDER2.PLU SPIDER3.PLU P0.PLU P1.PLU P2.PLU P3.PLU TRANS.TLU GAMMA.DAT
rfftool create GUI.RFF MOUSE1.ZBM FONT1.ZFN
SH
chmod +x "$data/source/REBUILD.sh"
echo
echo "The inputs (LUTGEN.INI, the palettes, the tile images) are kept in $(realpath "$data/source");"
echo "source/REBUILD.sh there rebuilds every table and archive by hand."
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

zfaedit=$build/bin/zfaedit
echo
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
    echo "== The editor in a window on HALL.ZFA (folder $(realpath "$data"))"
    echo "   V pick a tile   arrows or left-button drag: move the layer   SpaceBar play"
    echo "   F2 save (Ctrl+F2 save as)   Esc quit"
    cd "$data"
    exec "$zfaedit" HALL
fi
echo "== No display: a scripted tour of the editor on HALL.ZFA (demo/tour.txt)"
(cd "$data" && TORVE_DISPLAY=null TORVE_SCRIPT="$here/tour.txt" "$zfaedit" HALL >/dev/null)
for f in "$data"/tour-*.png "$data"/TOUR.ZFA; do
    printf '%-20s %7d bytes\n' "$(basename "$f")" "$(stat -c %s "$f")"
done
echo "Captures of each step and the saved TOUR.ZFA are in $(realpath "$data")"
