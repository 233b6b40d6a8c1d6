#!/usr/bin/env bash
# accessibility_session.sh COMMAND [ARGS...]
#
# Runs COMMAND as a screen reader's user runs the program: on an X display of its own (Xvfb),
# with a session bus of its own and its accessibility bus (at-spi2-core), and with Qt's AT-SPI bridge switched on (QT_LINUX_ACCESSIBILITY_ALWAYS_ON), so
# that the program's windows send their accessibility events as they would to a screen reader.
# Nothing of the desktop's own session or settings is read or changed.
#
# Exit status 77 ("skipped") when Xvfb, the session bus or the accessibility bus is missing.
set -u

skip() {
  echo "accessibility_session: $*" >&2
  exit 77
}

[ $# -ge 1 ] || { echo "usage: $0 COMMAND [ARGS...]" >&2; exit 2; }
command -v xvfb-run >/dev/null || skip "Xvfb is not installed (xvfb)"
command -v dbus-run-session >/dev/null || skip "the session bus is not installed (dbus)"
launcher=""
for l in /usr/libexec/at-spi-bus-launcher /usr/lib/at-spi2-core/at-spi-bus-launcher; do
  [ -x "$l" ] && { launcher=$l; break; }
done
[ -n "$launcher" ] || skip "the accessibility bus is not installed (at-spi2-core)"

export QT_QPA_PLATFORM=xcb QT_ACCESSIBILITY=1 QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
# Inside the session: its accessibility bus first, stopped when COMMAND ends.
exec xvfb-run -a -s "-screen 0 1280x1024x24" dbus-run-session -- bash -c '
  "$0" --launch-immediately >/dev/null 2>&1 &
  bus=$!
  "$@"
  status=$?
  kill "$bus" 2>/dev/null
  wait "$bus" 2>/dev/null
  exit $status' "$launcher" "$@"
