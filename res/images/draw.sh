#!/usr/bin/env bash
# Draws every picture of the program's dark theme with ImageMagick.
# Run it from anywhere: bash res/images/draw.sh
# The output is reproducible: no dates or text chunks are written.
set -euo pipefail

cd "$(dirname "$0")"
IM=${IM:-/usr/bin/convert}
[ -x "$IM" ] || IM=convert

LATIN=DejaVu-Sans-Bold
CJK=Noto-Sans-CJK-SC-Bold
CJK_REG=Noto-Sans-CJK-SC

# Theme colours.
BG=#151e27        # window background
PANEL=#11181f     # side columns and bars
LINE=#26323f      # separators
ACCENT=#66c0f4    # titles, focus
MUTED=#8fa3b8     # idle glyphs
WHITE=#ffffff

im() { "$IM" "$@"; }

# save SRC... OUT: writes PNG32 without metadata.
save() {
  local out=${!#}
  local n=$(($# - 1))
  im "${@:1:$n}" -strip -define png:exclude-chunks=date,time,tEXt,zTXt,iTXt "PNG32:$out"
}

# strip3 OUT W H NORMAL HOVER PUSHED: three states side by side.
strip3() {
  local out=$1 w=$2 h=$3
  save "$4" "$5" "$6" +append -resize "$((w * 3))x${h}!" "$out"
}

# Canvas helper: empty transparent image.
blank() { echo "-size $1x$2 xc:none"; }

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# --- caption buttons (16x16 per state) -------------------------------------
glyph_close() {  # colour, background
  im -size 16x16 xc:none -fill "$2" -draw "roundrectangle 0,0 15,15 3,3" \
    -stroke "$1" -strokewidth 1.6 -draw "line 4.5,4.5 11.5,11.5" -draw "line 11.5,4.5 4.5,11.5" \
    "PNG32:$3"
}
glyph_close "$MUTED" none "$tmp/c0.png"
glyph_close "$WHITE" "#c4383a" "$tmp/c1.png"
glyph_close "#e8e8e8" "#8e2628" "$tmp/c2.png"
save "$tmp/c0.png" "$tmp/c1.png" "$tmp/c2.png" +append btn_sys_close.png

glyph_mini() {
  im -size 16x16 xc:none -fill "$2" -draw "roundrectangle 0,0 15,15 3,3" \
    -stroke "$1" -strokewidth 1.6 -draw "line 4,8.5 12,8.5" "PNG32:$3"
}
glyph_mini "$MUTED" none "$tmp/m0.png"
glyph_mini "$WHITE" "#2b3a4a" "$tmp/m1.png"
glyph_mini "#d0d0d0" "#1d2833" "$tmp/m2.png"
save "$tmp/m0.png" "$tmp/m1.png" "$tmp/m2.png" +append btn_sys_mini.png

# --- side-panel tabs (20x90 per state) --------------------------------------
panel_tab() {  # fill, arrow colour, direction (l/r), out
  local arrow
  if [ "$3" = r ]; then arrow="polyline 7,37 13,45 7,53"; else arrow="polyline 13,37 7,45 13,53"; fi
  im -size 20x90 xc:none -fill "$1" -draw "roundrectangle -6,0 19,89 6,6" \
    -fill none -stroke "$2" -strokewidth 2 -draw "$arrow" "PNG32:$4"
}
for d in r l; do
  panel_tab "#1b2632" "$MUTED" $d "$tmp/p0.png"
  panel_tab "#243342" "$ACCENT" $d "$tmp/p1.png"
  panel_tab "#121a22" "$WHITE" $d "$tmp/p2.png"
  if [ $d = r ]; then out=btn_show_panel.png; else out=btn_hide_panel.png; fi
  save "$tmp/p0.png" "$tmp/p1.png" "$tmp/p2.png" +append $out
done

# --- emblem: a hexagon with a stylised Q -------------------------------------
emblem() {  # size, out
  local s=$1
  im -size 64x64 xc:none \
    -fill "$ACCENT" -draw "polygon 32,2 58,17 58,47 32,62 6,47 6,17" \
    -fill "$BG" -draw "polygon 32,9 52,21 52,43 32,55 12,43 12,21" \
    -fill none -stroke "$ACCENT" -strokewidth 6 -draw "circle 32,31 32,45" \
    -stroke "$ACCENT" -strokewidth 6 -draw "line 37,37 48,49" \
    -resize "${s}x${s}" "PNG32:$2"
}
emblem 26 "$tmp/e26.png"
im -size 120x30 xc:none "$tmp/e26.png" -geometry +0+2 -composite \
  -font $LATIN -pointsize 15 -fill "$WHITE" -annotate +32+21 "quorvale" "$tmp/icon_main.png"
save "$tmp/icon_main.png" icon_main.png

# Panel icon: a crosshair in a rounded frame (30x22).
save -size 30x22 xc:none -fill none -stroke "$ACCENT" -strokewidth 1.5 \
  -draw "roundrectangle 1,1 28,20 4,4" -draw "circle 15,11 15,17" \
  -draw "line 15,3 15,8" -draw "line 15,14 15,19" -draw "line 6,11 11,11" -draw "line 19,11 24,11" \
  -fill "$ACCENT" -stroke none -draw "circle 15,11 15,12.5" icon_panel_pubg.png

# Program icon at 16, 32 and 48 pixels.
emblem 48 "$tmp/i48.png"
emblem 32 "$tmp/i32.png"
emblem 16 "$tmp/i16.png"
im "$tmp/i16.png" "$tmp/i32.png" "$tmp/i48.png" -strip logo.ico

# --- framed buttons (40x26 per state: normal, hover, pushed, disabled) ------
framed4() {  # out c_normal c_hover c_pushed c_disabled border
  local out=$1 i=0 c
  for c in "$2" "$3" "$4" "$5"; do
    im -size 40x26 xc:none -fill "$c" -stroke "$6" -strokewidth 1 \
      -draw "roundrectangle 0.5,0.5 39.5,25.5 4,4" "PNG32:$tmp/f$i.png"
    i=$((i + 1))
  done
  save "$tmp/f0.png" "$tmp/f1.png" "$tmp/f2.png" "$tmp/f3.png" +append "$out"
}
framed4 btn_blue.png "#1e78d5" "#3a8fe6" "#165ca6" "#34414f" "#2a86e0"
framed4 btn_green.png "#4b8a2c" "#5da23a" "#3a6d22" "#34414f" "#5a9c36"
framed4 btn_gray.png "#2b3845" "#364656" "#222d38" "#232c35" "#3a4a5a"

# --- lines -----------------------------------------------------------------
save -size 1x8 xc:"$LINE" line_vertical.png
save -size 8x1 xc:"$LINE" line_horizontal.png

# --- main background (875x715): dark gradient with faint contour lines ------
im -size 875x715 gradient:"#1a2632"-"#10161d" "$tmp/bg.png"
contours=""
for r in 120 190 260 330 400 470 540; do
  contours="$contours -draw \"ellipse 700,520 $r,$((r * 7 / 10)) 0,360\""
done
eval im "$tmp/bg.png" -fill none -stroke "'rgba(102,192,244,0.06)'" -strokewidth 1.2 $contours \
  -stroke "'rgba(102,192,244,0.04)'" -draw "'ellipse 180,140 150,90 0,360'" \
  -draw "'ellipse 180,140 90,55 0,360'" "'PNG32:$tmp/bg2.png'"
save "$tmp/bg2.png" main_background.png

# --- the overlay map (1080x1080): our own schematic island -------------------
# Coast: a hand-placed polygon, smoothed by blur and threshold.
im -size 1080x1080 xc:black -fill white -draw "polygon \
  170,260 260,150 400,120 520,170 640,110 790,150 880,260 930,400 900,520 960,640 \
  900,790 780,900 640,930 520,880 400,950 270,900 180,780 130,640 170,520 120,400" \
  -fill black -draw "ellipse 560,520 70,45 0,360" \
  -blur 0x28 -threshold 50% "$tmp/land.png"
im -size 1080x1080 xc:black -fill white -draw "ellipse 960,190 55,38 0,360" \
  -draw "ellipse 130,930 70,40 0,360" -blur 0x12 -threshold 50% "$tmp/islets.png"
im "$tmp/land.png" "$tmp/islets.png" -compose lighten -composite "$tmp/mask.png"
im -size 1080x1080 gradient:"#14344a"-"#0c2233" "$tmp/sea.png"
im -size 1080x1080 gradient:"#4d5f3c"-"#3b4a2f" "$tmp/ground.png"
im "$tmp/sea.png" "$tmp/ground.png" "$tmp/mask.png" -composite "$tmp/map0.png"
# Shore outline from the mask's edge.
im "$tmp/mask.png" -morphology EdgeOut Diamond:2 -fill "#c9b27a" -opaque white \
  -transparent black "$tmp/shore.png"
im "$tmp/map0.png" "$tmp/shore.png" -composite "$tmp/map1.png"
# Roads, a river, towns, resource points, grid and legend.
im "$tmp/map1.png" \
  -fill none -stroke "#3f7fa6" -strokewidth 9 \
  -draw "path 'M 250,200 C 330,330 420,380 500,470 S 600,600 560,700 S 480,820 520,900'" \
  -stroke "#b6a57a" -strokewidth 5 \
  -draw "path 'M 215,425 Q 260,300 360,255'" \
  -draw "path 'M 360,255 Q 500,230 640,300'" \
  -draw "path 'M 640,300 Q 800,320 875,435'" \
  -draw "path 'M 875,435 Q 830,620 705,705'" \
  -draw "path 'M 705,705 Q 500,800 300,815'" \
  -draw "path 'M 300,815 Q 200,620 215,425'" \
  -stroke "#d8cfae" -strokewidth 3 \
  -draw "path 'M 360,255 Q 470,420 560,610 T 705,705'" \
  -draw "path 'M 215,425 Q 420,440 560,610'" \
  -stroke none -fill "#b9bdb8" \
  -draw "rectangle 620,280 660,318" -draw "rectangle 668,292 690,312" -draw "rectangle 632,326 656,346" \
  -draw "rectangle 340,240 378,270" -draw "rectangle 386,248 404,270" \
  -draw "rectangle 280,800 318,836" -draw "rectangle 324,808 346,830" \
  -draw "rectangle 690,690 728,724" -draw "rectangle 734,700 756,722" \
  -draw "rectangle 860,420 896,452" -draw "rectangle 200,410 232,440" \
  "$tmp/map2.png"
# Resource points: red for the richest, amber for good, blue for common.
pts=""
for p in "640,300 #e2513c" "360,255 #e2513c" "705,705 #e2513c" \
         "875,435 #f0a830" "215,425 #f0a830" "300,815 #f0a830" "560,610 #f0a830" \
         "470,420 #4aa3df" "780,560 #4aa3df" "420,700 #4aa3df" "820,780 #4aa3df" \
         "250,620 #4aa3df" "540,220 #4aa3df" "960,190 #4aa3df" "130,930 #4aa3df"; do
  set -- $p
  x=${1%,*}; y=${1#*,}
  pts="$pts -fill '$2' -stroke '#0b1118' -strokewidth 3 -draw 'circle $x,$y $((x + 14)),$y'"
done
grid=""
for i in 1 2 3 4 5 6 7; do
  g=$((i * 135))
  grid="$grid -draw 'line $g,0 $g,1079' -draw 'line 0,$g 1079,$g'"
done
labels=""
cols=(A B C D E F G H)
for i in 0 1 2 3 4 5 6 7; do
  c=$((i * 135 + 60))
  labels="$labels -annotate +$c+26 '${cols[$i]}' -annotate +10+$((c + 12)) '$((i + 1))'"
done
eval im "$tmp/map2.png" $pts \
  -stroke "'rgba(200,225,240,0.10)'" -strokewidth 1 $grid \
  -stroke none -fill "'rgba(255,255,255,0.7)'" -font $LATIN -pointsize 20 $labels \
  "'PNG32:$tmp/map3.png'"
im "$tmp/map3.png" \
  -fill "rgba(10,16,22,0.82)" -stroke "$LINE" -draw "roundrectangle 760,930 1060,1065 8,8" \
  -stroke "#0b1118" -strokewidth 2 \
  -fill "#e2513c" -draw "circle 785,960 795,960" \
  -fill "#f0a830" -draw "circle 785,995 795,995" \
  -fill "#4aa3df" -draw "circle 785,1030 795,1030" \
  -stroke none -fill "$WHITE" -font $CJK_REG -pointsize 20 \
  -annotate +808+967 "高级物资" -annotate +808+1002 "较好物资" -annotate +808+1037 "普通物资" \
  -fill "rgba(10,16,22,0.82)" -draw "roundrectangle 40,960 350,1060 8,8" \
  -fill "$ACCENT" -font $CJK -pointsize 26 -annotate +58+1000 "资源点分布图" \
  -fill "$MUTED" -font $CJK_REG -pointsize 17 -annotate +58+1036 "示意图，非实际比例" \
  "$tmp/map4.png"
save "$tmp/map4.png" pubg_map.png

# --- borders ---------------------------------------------------------------
save -size 12x12 xc:none -fill none -stroke "#2a3a4a" -strokewidth 2 -draw "rectangle 1,1 10,10" border_system.png
edit_cell() {  # border, fill, out
  im -size 12x12 xc:"$2" -fill none -stroke "$1" -strokewidth 1 -draw "rectangle 0.5,0.5 11.5,11.5" \
    -stroke "$2" -draw "rectangle 1.5,1.5 10.5,10.5" "PNG32:$3"
}
edit_cell "#2a3a4a" "#0e141a" "$tmp/e0.png"
edit_cell "#3d5a78" "#0e141a" "$tmp/e1.png"
edit_cell "$ACCENT" "#0e141a" "$tmp/e2.png"
edit_cell "#1f2a35" "#131a21" "$tmp/e3.png"
save "$tmp/e0.png" "$tmp/e1.png" "$tmp/e2.png" "$tmp/e3.png" +append edit_border.png
save -size 3x3 xc:none -fill none -stroke "#2a3a4a" -strokewidth 1 -draw "rectangle 0.5,0.5 2.5,2.5" \
  -fill none -draw "point 1,1" sys_frame.png

# Tab background (94x48 per state, stacked): normal, hover, checked.
im -size 94x48 xc:"$PANEL" "$tmp/t0.png"
im -size 94x48 xc:"#19232e" "$tmp/t1.png"
im -size 94x48 xc:"$BG" -fill "$ACCENT" -draw "rectangle 0,0 2,47" "$tmp/t2.png"
save "$tmp/t0.png" "$tmp/t1.png" "$tmp/t2.png" -append checkbox_bg.png

# Drop-down button (20x26 per state).
drop() {
  im -size 20x26 xc:none -fill "$2" -draw "rectangle 0,0 19,25" \
    -fill none -stroke "$1" -strokewidth 1.8 -draw "polyline 6,11 10,15 14,11" "PNG32:$3"
}
drop "$MUTED" none "$tmp/d0.png"
drop "$WHITE" "#1c2a38" "$tmp/d1.png"
drop "$ACCENT" "#0f1821" "$tmp/d2.png"
save "$tmp/d0.png" "$tmp/d1.png" "$tmp/d2.png" +append btn_dropdown.png

# Scroll bar: three 8x15 columns; thumb on top, rail below (24x30).
sb() {  # thumb colour, rail colour, out
  im -size 8x30 xc:none -fill "$1" -draw "roundrectangle 1,1 6,13 3,3" \
    -fill "$2" -draw "rectangle 3,15 4,29" "PNG32:$3"
}
sb "#3a4a5a" "rgba(255,255,255,0.05)" "$tmp/s0.png"
sb "#56708a" "rgba(255,255,255,0.08)" "$tmp/s1.png"
sb "$ACCENT" "rgba(255,255,255,0.10)" "$tmp/s2.png"
save "$tmp/s0.png" "$tmp/s1.png" "$tmp/s2.png" +append vscroll_bar.png

# Check box (16x16 per state): unchecked normal, hover, pushed, disabled,
# then checked normal, hover, pushed, disabled.
box() {  # border, fill, mark colour or none, out
  local mark=""
  [ "$3" != none ] && mark="-fill none -stroke '$3' -strokewidth 2 -draw \"polyline 3.5,8 6.5,11 12.5,4.5\""
  eval im -size 16x16 xc:none -fill "'$2'" -stroke "'$1'" -strokewidth 1 \
    -draw "'roundrectangle 0.5,0.5 15.5,15.5 2,2'" $mark "'PNG32:$4'"
}
box "#3d5060" "#0e141a" none "$tmp/b0.png"
box "$ACCENT" "#0e141a" none "$tmp/b1.png"
box "$ACCENT" "#1b2a38" none "$tmp/b2.png"
box "#26323f" "#151c23" none "$tmp/b3.png"
box "#1e78d5" "#1e78d5" "$WHITE" "$tmp/b4.png"
box "$ACCENT" "#3a8fe6" "$WHITE" "$tmp/b5.png"
box "#165ca6" "#165ca6" "#d8e6f3" "$tmp/b6.png"
box "#2b3845" "#2b3845" "#6d7f90" "$tmp/b7.png"
save "$tmp"/b[0-7].png +append checkbox.png
save -size 16x16 xc:none -fill none -stroke "rgba(102,192,244,0.8)" -strokewidth 1 \
  -draw "stroke-dasharray 2 2 rectangle 0.5,0.5 15.5,15.5" checkfocus.png

# Search button (24x24 per state).
lens() {
  im -size 24x24 xc:none -fill "$2" -draw "roundrectangle 0,0 23,23 4,4" \
    -fill none -stroke "$1" -strokewidth 2 -draw "circle 10,10 10,16" -draw "line 14.5,14.5 19,19" "PNG32:$3"
}
lens "$MUTED" none "$tmp/l0.png"
lens "$WHITE" "#243342" "$tmp/l1.png"
lens "$ACCENT" "#121a22" "$tmp/l2.png"
save "$tmp/l0.png" "$tmp/l1.png" "$tmp/l2.png" +append btn_search.png

# Transparent hover background (8x8 per state).
save -size 8x8 xc:none -size 8x8 xc:"rgba(255,255,255,0.08)" -size 8x8 xc:"rgba(255,255,255,0.16)" \
  +append transparent_bg.png

# Start-game button (153x57 per state).
start() {  # top, bottom, text colour, out
  im -size 153x57 gradient:"$1"-"$2" \
    -fill none -stroke "rgba(255,255,255,0.25)" -draw "line 0,0 152,0" \
    -stroke none -fill "$3" -font $CJK -pointsize 22 -gravity center -annotate +8+0 "开始游戏" \
    -gravity northwest -fill "$3" -draw "polygon 18,19 18,37 33,28" "PNG32:$4"
}
start "#f3b23a" "#d98a12" "#1b1204" "$tmp/g0.png"
start "#ffc95a" "#eaa02a" "#1b1204" "$tmp/g1.png"
start "#c97d10" "#b06a08" "#2a1c06" "$tmp/g2.png"
save "$tmp/g0.png" "$tmp/g1.png" "$tmp/g2.png" +append btn_start_game.png

# Return button (70x26 per state).
ret() {
  im -size 70x26 xc:none -fill "$2" -draw "roundrectangle 0,0 69,25 4,4" \
    -fill none -stroke "$1" -strokewidth 2 -draw "polyline 14,7 8,13 14,19" \
    -stroke none -fill "$1" -font $CJK -pointsize 14 -annotate +24+18 "返回" "PNG32:$3"
}
ret "$MUTED" "#1b2632" "$tmp/r0.png"
ret "$WHITE" "#243342" "$tmp/r1.png"
ret "$ACCENT" "#121a22" "$tmp/r2.png"
save "$tmp/r0.png" "$tmp/r1.png" "$tmp/r2.png" +append btn_return.png

# Configuration button (100x34 per state): gear and text.
cfg() {
  local teeth="" a
  for a in 0 45 90 135; do
    teeth="$teeth -draw \"translate 18,17 rotate $a rectangle -1.8,-9 1.8,9\""
  done
  eval im -size 100x34 xc:none -fill "'$2'" -stroke "'$LINE'" -draw "'roundrectangle 0.5,0.5 99.5,33.5 5,5'" \
    -stroke none -fill "'$1'" $teeth -draw "'circle 18,17 18,10'" -fill "'$2'" -draw "'circle 18,17 18,14'" \
    -fill "'$1'" -font $CJK -pointsize 15 -annotate +34+23 "'游戏优化'" "'PNG32:$3'"
}
cfg "$MUTED" "#1b2632" "$tmp/k0.png"
cfg "$WHITE" "#243342" "$tmp/k1.png"
cfg "$ACCENT" "#121a22" "$tmp/k2.png"
save "$tmp/k0.png" "$tmp/k1.png" "$tmp/k2.png" +append btn_config.png

# Window shadow (20x20; margins 5, 3, 5, 7 around the content frame).
im -size 20x20 xc:none -fill "rgba(0,0,0,0.55)" -draw "rectangle 4,3 15,13" -blur 0x2.2 \
  -fill "$BG" -draw "rectangle 5,3 14,12" "$tmp/shadow.png"
save "$tmp/shadow.png" sys_shadow.png

# --- the kit's caption buttons (4 states: normal, hover, pushed, disabled) --
caption4() {  # out width glyph hover_fill
  local out=$1 w=$2 glyph=$3 i=0 fill col
  local cx=$((w / 2))
  for st in 0 1 2 3; do
    case $st in
      0) fill=none; col="$MUTED" ;;
      1) fill="$4"; col="$WHITE" ;;
      2) fill="#0f1720"; col="$ACCENT" ;;
      3) fill=none; col="#3a4a5a" ;;
    esac
    local draw
    case $glyph in
      close) draw="-draw \"line $((cx - 5)),10 $((cx + 5)),20\" -draw \"line $((cx + 5)),10 $((cx - 5)),20\"" ;;
      min) draw="-draw \"line $((cx - 5)),15.5 $((cx + 5)),15.5\"" ;;
      max) draw="-fill none -draw \"rectangle $((cx - 5)),10 $((cx + 5)),20\"" ;;
      restore) draw="-fill none -draw \"rectangle $((cx - 5)),12 $((cx + 3)),20\" -draw \"polyline $((cx - 3)),10 $((cx + 5)),10 $((cx + 5)),18\"" ;;
    esac
    eval im -size ${w}x30 xc:"'$fill'" -stroke "'$col'" -strokewidth 1.4 $draw "'PNG32:$tmp/cap$i.png'"
    i=$((i + 1))
  done
  save "$tmp/cap0.png" "$tmp/cap1.png" "$tmp/cap2.png" "$tmp/cap3.png" +append "$out"
}
caption4 sys_btn_close.png 45 close "#c4383a"
caption4 sys_btn_minimize.png 38 min "#2b3a4a"
caption4 sys_btn_maximize.png 38 max "#2b3a4a"
caption4 sys_btn_restore.png 38 restore "#2b3a4a"

# --- preset pictures (198x112): one scene at four qualities ----------------
scene() {  # out, detail (0 or 1)
  local extra=""
  if [ "$2" = 1 ]; then
    extra="-fill 'rgba(255,240,200,0.18)' -draw 'polygon 160,10 120,112 150,112' -draw 'polygon 160,10 70,112 95,112'"
  fi
  eval im -size 198x112 gradient:"'#6fa8d6'"-"'#f2d6a2'" \
    -fill "'#fff3c4'" -draw "'circle 160,26 160,38'" \
    -fill "'#5b6f86'" -draw "'polygon 0,70 40,34 70,56 105,24 150,62 198,40 198,112 0,112'" \
    -fill "'#3f5a3a'" -draw "'polygon 0,82 50,62 100,78 150,66 198,80 198,112 0,112'" \
    -fill "'#2f6f9a'" -draw "'ellipse 120,96 60,10 0,360'" \
    -fill "'#24401f'" -draw "'polygon 20,92 28,66 36,92'" -draw "'polygon 34,94 43,62 52,94'" \
    -draw "'polygon 170,92 178,70 186,92'" -draw "'polygon 150,94 157,72 164,94'" \
    -fill "'#8a5a3c'" -draw "'rectangle 70,80 92,94'" -fill "'#b2453a'" -draw "'polygon 67,80 81,70 95,80'" \
    $extra "'PNG32:$1'"
}
scene "$tmp/scene.png" 0
scene "$tmp/scene_hi.png" 1
save "$tmp/scene.png" -filter point -resize 25% -resize '198x112!' -posterize 6 -modulate 100,70 texture_very_low.png
save "$tmp/scene.png" -filter point -resize 50% -resize '198x112!' -posterize 12 -modulate 100,85 texture_low.png
save "$tmp/scene.png" -blur 0x0.5 texture_middle.png
save "$tmp/scene_hi.png" -modulate 104,115 -unsharp 0x1 texture_high.png

echo "drew $(ls -1 *.png | wc -l) images (31 of the program, 4 of the kit) and logo.ico"
