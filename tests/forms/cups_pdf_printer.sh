#!/usr/bin/env bash
# cups_pdf_printer.sh COMMAND [ARGS...]
#
# Runs COMMAND against a print server of its own: a private cupsd (its own configuration,
# spool, logs and socket, all in one temporary folder) with one queue on the CUPS-PDF printer
# (Debian's printer-driver-cups-pdf). COMMAND sees
#   CUPS_SERVER               the private server's socket,
#   QUARVEL_CUPS_PDF_QUEUE    the queue's name,
#   QUARVEL_CUPS_PDF_OUT      the folder the printer writes its PDF files into,
# and the script exits with COMMAND's status. The server, the queue's settings file and the
# temporary folder are removed on every way out, a signal included. Nothing of a system print
# server is read or changed: no system queue, no system cupsd.conf, no system spool.
#
# Exit status 77 ("skipped") when CUPS or its PDF printer is not installed, when not run as root
# (the PDF backend runs only as root, and its settings live in /etc/cups), or when the private
# server does not come up.
set -u

skip() {
  echo "cups_pdf_printer: $*" >&2
  exit 77
}

[ $# -ge 1 ] || { echo "usage: $0 COMMAND [ARGS...]" >&2; exit 2; }

cupsd=$(command -v cupsd || true)
[ -n "$cupsd" ] || [ ! -x /usr/sbin/cupsd ] || cupsd=/usr/sbin/cupsd
lpadmin=$(command -v lpadmin || true)
[ -n "$lpadmin" ] || [ ! -x /usr/sbin/lpadmin ] || lpadmin=/usr/sbin/lpadmin
lpstat=$(command -v lpstat || true)
backend=/usr/lib/cups/backend/cups-pdf
ppd=""
for p in /usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd /usr/share/ppd/cups-pdf/CUPS-PDF_noopt.ppd \
         /usr/share/cups/model/CUPS-PDF_opt.ppd /usr/share/cups/model/CUPS-PDF.ppd; do
  [ -r "$p" ] && { ppd=$p; break; }
done
[ -n "$cupsd" ] && [ -n "$lpadmin" ] && [ -n "$lpstat" ] || skip "CUPS is not installed (cups)"
[ -e "$backend" ] && [ -n "$ppd" ] || skip "the CUPS PDF printer is not installed (printer-driver-cups-pdf)"
[ "$(id -u)" -eq 0 ] || skip "the CUPS PDF backend needs root (it runs as root and reads /etc/cups)"
[ -d /etc/cups ] && [ -w /etc/cups ] || skip "/etc/cups is not writable"

# A short path: the socket's name must fit in sun_path.
tmp=$(mktemp -d /tmp/qcups.XXXXXX) || skip "no temporary folder"
queue="quarvel_test_$$_${tmp##*.}"
queueconf="/etc/cups/cups-pdf-$queue.conf"
cupsd_pid=""
child_pid=""
watchdog_pid=""

cleanup() {
  trap - EXIT INT TERM HUP
  [ -n "$child_pid" ] && kill -TERM "$child_pid" 2>/dev/null
  if [ -n "$cupsd_pid" ]; then
    kill -TERM "$cupsd_pid" 2>/dev/null
    for _ in $(seq 50); do kill -0 "$cupsd_pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$cupsd_pid" 2>/dev/null
    wait "$cupsd_pid" 2>/dev/null
  fi
  [ -n "$watchdog_pid" ] && kill -TERM "$watchdog_pid" 2>/dev/null
  rm -f "$queueconf"
  rm -rf "$tmp"
}
trap cleanup EXIT
trap 'exit 143' TERM
trap 'exit 130' INT
trap 'exit 129' HUP

# Filters run as lp: they must reach the spool through the folder.
chmod 755 "$tmp"
mkdir -p "$tmp/etc/ppd" "$tmp/etc/ssl" "$tmp/spool/tmp" "$tmp/run" "$tmp/cache" "$tmp/log" "$tmp/out" "$tmp/pdfspool"
sock="$tmp/cups.sock"

cat >"$tmp/etc/cups-files.conf" <<EOF
ServerRoot $tmp/etc
RequestRoot $tmp/spool
TempDir $tmp/spool/tmp
StateDir $tmp/run
CacheDir $tmp/cache
ServerBin /usr/lib/cups
DataDir /usr/share/cups
DocumentRoot /usr/share/cups/doc-root
AccessLog $tmp/log/access_log
ErrorLog $tmp/log/error_log
PageLog $tmp/log/page_log
User lp
Group lp
SystemGroup root
PeerCred on
FileDevice No
EOF

cat >"$tmp/etc/cupsd.conf" <<EOF
Listen $sock
LogLevel warn
Browsing No
BrowseLocalProtocols none
WebInterface No
DefaultAuthType None
PreserveJobHistory No
PreserveJobFiles No
MaxJobs 20
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
EOF

# The PDF backend reads /etc/cups/cups-pdf-<queue>.conf for a queue whose device is
# cups-pdf:/<queue>; this one sends every file into the temporary folder.
cat >"$queueconf" <<EOF
Out $tmp/out
AnonDirName $tmp/out
Spool $tmp/pdfspool
Log $tmp/log
Grp root
UserUMask 0022
LogType 3
EOF

"$cupsd" -f -c "$tmp/etc/cupsd.conf" -s "$tmp/etc/cups-files.conf" >"$tmp/log/cupsd.out" 2>&1 </dev/null &
cupsd_pid=$!

# Whatever happens to this script (even SIGKILL), the server and its files do not outlive it
# by more than a second or two (and never by more than ten minutes).
(
  trap - EXIT
  for _ in $(seq 600); do
    sleep 1
    kill -0 $$ 2>/dev/null || break
  done
  [ -s "$tmp/command.pid" ] && kill -TERM "$(cat "$tmp/command.pid")" 2>/dev/null
  kill -TERM "$cupsd_pid" 2>/dev/null
  sleep 2
  kill -KILL "$cupsd_pid" 2>/dev/null
  rm -f "$queueconf"
  rm -rf "$tmp"
) >/dev/null 2>&1 </dev/null &
watchdog_pid=$!

export CUPS_SERVER="$sock"
up=""
for _ in $(seq 100); do
  kill -0 "$cupsd_pid" 2>/dev/null || break
  if [ -S "$sock" ] && "$lpstat" -r >/dev/null 2>&1; then up=1; break; fi
  sleep 0.1
done
if [ -z "$up" ]; then
  cat "$tmp/log/cupsd.out" "$tmp/log/error_log" >&2 2>/dev/null
  skip "the private cupsd did not start"
fi

# The job goes from PDF to PostScript (cups-filters) and back to PDF (Ghostscript, in the
# backend). Ghostscript's own PDF to PostScript step turns the text into Type 3 glyphs without
# their characters; poppler's Cairo renderer keeps them, so the printout can be read back.
if ! "$lpadmin" -p "$queue" -E -v "cups-pdf:/$queue" -P "$ppd" -o pdftops-renderer-default=pdftocairo \
     >"$tmp/log/lpadmin.out" 2>&1; then
  cat "$tmp/log/lpadmin.out" "$tmp/log/error_log" >&2 2>/dev/null
  skip "the private cupsd refused the PDF queue"
fi

export QUARVEL_CUPS_PDF_QUEUE="$queue"
export QUARVEL_CUPS_PDF_OUT="$tmp/out"
"$@" &
child_pid=$!
echo "$child_pid" >"$tmp/command.pid"
wait "$child_pid"
status=$?
child_pid=""
if [ "$status" -ne 0 ] && [ "$status" -ne 77 ]; then
  echo "cups_pdf_printer: the command ended with $status; the print server's logs follow" >&2
  for f in "$tmp/log/error_log" "$tmp/log"/cups-pdf*; do
    [ -f "$f" ] && { echo "--- $f" >&2; tail -n 40 "$f" >&2; }
  done
fi
exit "$status"
