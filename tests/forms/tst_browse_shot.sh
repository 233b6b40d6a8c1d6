#!/bin/bash
# Drives the real quarvel under Xvfb and takes screenshots, for a look by eye (not a CTest test):
# File > Open with the sample database, a table picked in the tree, Edit > Last record (Ctrl+B),
# then Ctrl+G, "5" and Enter in the go-to box.
#   xvfb-run -a -s "-screen 0 1024x768x24" tests/forms/tst_browse_shot.sh BUILD/bin/quarvel BUILD/sample.mdb OUTDIR [DOWNS]
# DOWNS: how many times Down is pressed in the tree after the open (3: the sample's "Order Details").
# Needs xdotool (apt-get install xdotool; not on the project's package list) and Qt's development
# files, with which a small grabber of the screen is compiled on first use.
set -eu
BIN=$1; DB=$2; OUT=$3; DOWNS=${4:-3}
mkdir -p "$OUT"
GRAB=${TMPDIR:-/tmp}/quarvel-grab
if [ ! -x "$GRAB" ]; then
    cat > "$GRAB.cpp" <<'CPP'
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    return QGuiApplication::primaryScreen()->grabWindow(0).save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
}
CPP
    g++ -std=c++20 -fPIC "$GRAB.cpp" -o "$GRAB" $(pkg-config --cflags --libs Qt6Gui)
fi
export XDG_CONFIG_HOME=$(mktemp -d) LC_ALL=C.UTF-8
"$BIN" & PID=$!
trap 'kill $PID 2>/dev/null || true' EXIT
sleep 2
WID=$(xdotool search --sync --name "Selwend Software Quarvel" | head -1)
xdotool windowfocus --sync "$WID"
# A click on the status bar (no window manager here makes the window active otherwise).
xdotool mousemove --window "$WID" 480 368 click 1; sleep 0.5
xdotool key ctrl+o; sleep 1.5
"$GRAB" "$OUT/1-dialog.png"
xdotool type --delay 20 "$DB"; xdotool key Return; sleep 1.5
xdotool mousemove --window "$WID" 480 368 click 1; sleep 0.5
"$GRAB" "$OUT/2-opened.png"
# Moving in the tree with the keyboard picks the node as a click does.
for ((i = 0; i < DOWNS; i++)); do xdotool key Down; sleep 0.3; done; sleep 1
"$GRAB" "$OUT/3-table.png"
xdotool key ctrl+b; sleep 1
"$GRAB" "$OUT/4-last.png"
xdotool key ctrl+g; sleep 0.3; xdotool type 5; xdotool key Return; sleep 1
"$GRAB" "$OUT/5-row5.png"
echo "screenshots in $OUT"
