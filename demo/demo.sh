#!/usr/bin/env bash
# Builds the demo data set and runs the programs on it: demo.sh BUILD-DIR DATA-DIR
set -euo pipefail
build=$(realpath "$1")
data=$2
here=$(dirname "$(realpath "$0")")

# Everything is made in a folder of its own and then moved into DATA-DIR, so
# that files there that the demo does not make are never read or replaced.
stage=$(mktemp -d "$build/demo-data.XXXXXX")
work=$(mktemp -d)
trap 'rm -rf "$stage" "$work"' EXIT

data_shown=$(realpath -m "$data")
echo "== Demo data for $data_shown, made apart and moved in at the end"
"$here/makedata.sh" "$build" "$stage"
echo
echo "== showdata: the editor's screen start-up on the archives, one frame drawn, two dialogs over it"
(cd "$stage" && TORVE_DISPLAY=null "$build/demo/showdata")
echo "Frame saved as $data_shown/DEMO.PNG"
echo "Dialogs saved as $data_shown/SAVECHG.PNG and $data_shown/TRIGGER.PNG"

zfatool=$build/bin/zfatool
echo
echo "== zfatool info TORCH.ZFA, and the torch as an animated GIF"
(cd "$stage" && "$zfatool" info TORCH.ZFA | head -4 && "$zfatool" gif TORCH.ZFA -o TORCH.GIF --scale 2 --crop)

echo
echo "== zfatool import: a GIF made elsewhere (maketiles --gif) as new tiles and FLAME.ZFA,"
echo "   in imported/ beside a copy of the data; its sprite sheet FLAME.PNG"
mkdir -p "$stage/imported"
cp "$stage/TORVE.RFF" "$stage/TILES000.ART" "$stage/imported/"
"$build/demo/maketiles" --gif "$stage/imported/flame.gif"
(cd "$stage/imported" &&
    "$zfatool" import flame.gif -o FLAME.ZFA --art TILES000.ART --first 100 \
        --palette ../TORVE.PAL --origin 160,150 &&
    "$zfatool" info FLAME.ZFA | head -4 &&
    "$zfatool" sheet FLAME.ZFA -o FLAME.PNG --crop --scale 2 --json)

echo
echo "== arttool table TRANS.TLU: a preview of the translucency table"
(cd "$stage" && "$build/bin/arttool" table TRANS.TLU --palette TORVE.PAL -o TRANS.PNG)

echo
echo "The inputs (LUTGEN.INI, the palettes, the tile images) are kept in $data_shown/source;"
echo "source/REBUILD.sh there rebuilds every table, the tile art and the archives by hand."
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
(cd "$stage" && TORVE_DISPLAY=null TORVE_SCRIPT="$work/pick.txt" "$build/demo/showview")
for f in VIEW PICK64 PICK20; do echo "Saved $data_shown/$f.PNG"; done

zfaedit=$build/bin/zfaedit
window=
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
    window=1
else
    echo
    echo "== No display: a scripted tour of the editor on HALL.ZFA (demo/tour.txt)"
    (cd "$stage" && TORVE_DISPLAY=null TORVE_SCRIPT="$here/tour.txt" "$zfaedit" HALL >/dev/null)
    for f in "$stage"/tour-*.png "$stage"/TOUR.ZFA; do
        printf '%-20s %7d bytes\n' "$(basename "$f")" "$(stat -c %s "$f")"
    done
    echo "Captures of each step and the saved TOUR.ZFA are in $data_shown"
fi

echo
"$here/publish.sh" "$stage" "$data"
if [ -n "$window" ]; then
    echo
    echo "== The editor in a window on HALL.ZFA (folder $data_shown)"
    echo "   V pick a tile   1 / 2 previous / next frame   arrows or left-button drag: move the layer"
    echo "   SpaceBar play   F2 save (Ctrl+F2 save as)   F3 load another file"
    echo "   Ctrl+F10 lets the mouse go (a click takes it again)   Esc quit"
    rm -rf "$stage" "$work"
    cd "$data"
    exec "$zfaedit" HALL
fi
