#!/usr/bin/env bash
# Rebuilds the tables, the tile art and the archives of the demo data from the
# inputs kept in source/ (LUTGEN.INI, the palettes, the tile images) and the
# gamma table, cursor and font beside them, with lutgen, arttool and rfftool
# from the PATH (build/release/bin, or installed). Kept in the data folder as
# source/REBUILD.sh; it works in the folder above its own, from wherever it is run.
set -euo pipefail
cd "$(dirname "$0")/.."
size() { printf '%-12s %6d bytes\n' "$1" "$(stat -c %s "$1")"; }
quiet() {  # runs a program, showing what it said only when it fails
    local log
    if ! log=$("$@" 2>&1); then
        echo "$log" >&2
        exit 1
    fi
}

plus=(NORMAL FLAME COLD BEAST GRAY GRAYISH TOMMY SPIDER1 SPIDER2 SPIDER3 P0 P1 P2 P3)
for n in "${plus[@]}"; do
    (cd source && quiet lutgen "$n" -s "$n.PAL")
    mv "source/$n.PLU" .
    size "$n.PLU"
done
(cd source && quiet lutgen TRANS -t 50)
mv source/TRANS.TLU .
size TRANS.TLU

# Tile 0 is empty; tile 2 steps through the flames 2..5, every 4 ticks; tile 17
# is the 320 x 200 backdrop.
t=source/tile
quiet arttool create TILES000.ART 0 --palette TORVE.PAL --empty "$t"01.png \
    --anim 3,forward,2 --offset 0,-4 "$t"02.png \
    --offset 0,-4 "$t"03.png --offset 0,-4 "$t"04.png --offset 0,-4 "$t"05.png "$t"{06..17}.png
size TILES000.ART

quiet rfftool create TORVE.RFF TORVE.PAL WATER.PAL BEAST.PAL "${plus[@]/%/.PLU}" TRANS.TLU GAMMA.DAT
size TORVE.RFF
quiet rfftool create GUI.RFF MOUSE1.ZBM FONT1.ZFN
size GUI.RFF
