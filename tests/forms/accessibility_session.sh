#!/usr/bin/env bash
# accessibility_session.sh COMMAND [ARGS...]
#
# Runs COMMAND as a screen reader's user runs the program: on an X display of its own (Xvfb, on
# the first free display number, which the server itself picks), with a session bus of its own
# and its accessibility bus (at-spi2-core), and with Qt's AT-SPI bridge switched on
# (QT_LINUX_ACCESSIBILITY_ALWAYS_ON), so that the program's windows send their accessibility
# events as they would to a screen reader. Nothing of the desktop's own session or settings is
# read or changed. The display, the buses and the temporary folder go on every way out.
#
# Exit status 77 ("skipped") when Xvfb, the session bus or the accessibility bus is missing, or
# when the display does not come up.
set -u

skip() {
  echo "accessibility_session: $*" >&2
  exit 77
}

[ $# -ge 1 ] || { echo "usage: $0 COMMAND [ARGS...]" >&2; exit 2; }
xvfb=$(command -v Xvfb || true)
[ -n "$xvfb" ] || skip "Xvfb is not installed (xvfb)"
command -v dbus-run-session >/dev/null || skip "the session bus is not installed (dbus)"
launcher=""
for l in /usr/libexec/at-spi-bus-launcher /usr/lib/at-spi2-core/at-spi-bus-launcher; do
  [ -x "$l" ] && { launcher=$l; break; }
done
[ -n "$launcher" ] || skip "the accessibility bus is not installed (at-spi2-core)"

tmp=$(mktemp -d) || skip "no temporary folder"
xvfb_pid=""
cleanup() {
  trap - EXIT INT TERM HUP
  [ -n "$xvfb_pid" ] && kill -TERM "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT
trap 'exit 143' TERM
trap 'exit 130' INT
trap 'exit 129' HUP

# The server writes the display number it took once it listens.
"$xvfb" -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$tmp/display" >"$tmp/xvfb.log" 2>&1 </dev/null &
xvfb_pid=$!
for _ in $(seq 100); do
  [ -s "$tmp/display" ] && break
  kill -0 "$xvfb_pid" 2>/dev/null || break
  sleep 0.1
done
[ -s "$tmp/display" ] || { cat "$tmp/xvfb.log" >&2; skip "the X display did not come up"; }
export DISPLAY=":$(head -n1 "$tmp/display")"

export QT_QPA_PLATFORM=xcb QT_ACCESSIBILITY=1 QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
# Inside the session: its accessibility bus first, stopped when COMMAND ends.
dbus-run-session -- bash -c '
  "$0" --launch-immediately >/dev/null 2>&1 &
  bus=$!
  "$@"
  status=$?
  kill "$bus" 2>/dev/null
  wait "$bus" 2>/dev/null
  exit $status' "$launcher" "$@"
