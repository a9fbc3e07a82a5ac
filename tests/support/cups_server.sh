#!/bin/sh
# A throw-away CUPS server for tests: its own configuration, spool and state in a directory of
# its own, listening only on a local socket in that directory, with one PDF queue whose files
# land in DIR/pdf.
#
#   cups_server.sh start DIR [PID]
#                            starts the server, adds the queue and prints the CUPS_SERVER
#                            value to reach it (also written to DIR/server); the queue's
#                            name is in DIR/queue, that of a second queue that refuses
#                            every job in DIR/rejecting, that of a third one whose driver
#                            knows only the usual fixed paper sizes (no custom size) in
#                            DIR/fixed; with PID, the server is also stopped and DIR removed
#                            once that process is gone
#   cups_server.sh stop DIR  stops the server and removes DIR
#
# The PDF queue's backend runs only as root and reads its settings from the CUPS configuration
# folder (/etc/cups/cups-pdf-INSTANCE.conf); start writes one such file for DIR's queue and stop
# removes it, so start needs root.
set -eu

usage() {
  echo "usage: $0 start DIR [PID] | stop DIR" >&2
  exit 2
}

[ $# -eq 2 ] || [ $# -eq 3 ] || usage
cmd=$1
dir=$2
watch=${3:-}

CUPSD=${KPL52_CUPSD:-/usr/sbin/cupsd}
PPD=${KPL52_CUPS_PDF_PPD:-/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd}
BACKEND=/usr/lib/cups/backend/cups-pdf
QUEUE=kpl52pdf
REJECTING=kpl52rechaza
FIXED=kpl52carta

case "$cmd" in
start)
  if [ "$(id -u)" -ne 0 ]; then
    echo "cups_server: the PDF queue's backend runs only as root; start needs root" >&2
    exit 1
  fi
  for need in "$CUPSD" "$PPD" "$BACKEND"; do
    if [ ! -e "$need" ]; then
      echo "cups_server: $need is missing (packages cups, printer-driver-cups-pdf)" >&2
      exit 1
    fi
  done
  mkdir -p "$dir"
  dir=$(cd "$dir" && pwd)
  instance="kpl52-$(basename "$dir")"
  mkdir -p "$dir/etc/ppd" "$dir/spool/tmp" "$dir/cache" "$dir/state" "$dir/log" "$dir/pdf"
  chmod 0755 "$dir"
  chmod 1777 "$dir/pdf"
  # The server and the PDF backend run as copies of their own: a security profile that the
  # system may attach to the installed programs (AppArmor's for cupsd and cups-pdf) allows
  # only the system's folders, never this one. The other programs are the installed ones.
  mkdir -p "$dir/bin" "$dir/serverbin/backend"
  cp "$CUPSD" "$dir/bin/cupsd"
  for part in /usr/lib/cups/*; do
    [ "$(basename "$part")" = backend ] || ln -s "$part" "$dir/serverbin/$(basename "$part")"
  done
  for backend in /usr/lib/cups/backend/*; do
    [ "$(basename "$backend")" = cups-pdf ] || ln -s "$backend" "$dir/serverbin/backend/"
  done
  cp -p "$BACKEND" "$dir/serverbin/backend/cups-pdf"
  chmod 0700 "$dir/serverbin/backend/cups-pdf"
  cat >"$dir/etc/cups-files.conf" <<CONF
ServerRoot $dir/etc
RequestRoot $dir/spool
TempDir $dir/spool/tmp
ServerBin $dir/serverbin
CacheDir $dir/cache
StateDir $dir/state
ErrorLog $dir/log/error_log
AccessLog $dir/log/access_log
PageLog $dir/log/page_log
Printcap $dir/printcap
FileDevice No
CONF
  cat >"$dir/etc/cupsd.conf" <<CONF
LogLevel info
Listen $dir/cups.sock
Browsing No
BrowseLocalProtocols none
DefaultAuthType None
WebInterface No
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order allow,deny
    Allow all
  </Limit>
</Policy>
CONF
  # The queue's backend settings: output into DIR/pdf under the job's title, nothing else.
  cat >"/etc/cups/cups-pdf-$instance.conf" <<CONF
Out $dir/pdf
AnonDirName $dir/pdf
Spool $dir/spool/cups-pdf
Label 0
TitlePref 1
UserUMask 0000
Log $dir/log
LogType 3
CONF
  echo "$instance" >"$dir/instance"
  "$dir/bin/cupsd" -f -c "$dir/etc/cupsd.conf" -s "$dir/etc/cups-files.conf" \
    </dev/null >"$dir/log/cupsd.out" 2>&1 &
  echo $! >"$dir/cupsd.pid"
  export CUPS_SERVER="$dir/cups.sock"
  tries=0
  until [ -S "$dir/cups.sock" ] && lpstat -r 2>/dev/null | grep -q 'is running'; do
    tries=$((tries + 1))
    if [ $tries -ge 100 ] || ! kill -0 "$(cat "$dir/cupsd.pid")" 2>/dev/null; then
      echo "cups_server: the server did not start:" >&2
      cat "$dir/log/cupsd.out" "$dir/log/error_log" >&2 2>/dev/null || true
      exit 1
    fi
    sleep 0.1
  done
  lpadmin -p "$QUEUE" -E -v "cups-pdf:/$instance" -P "$PPD" >"$dir/log/lpadmin.out" 2>&1 || {
    cat "$dir/log/lpadmin.out" >&2
    exit 1
  }
  # A second queue that refuses every job, as a printer taken out of service does.
  lpadmin -p "$REJECTING" -v "cups-pdf:/$instance" -P "$PPD" >>"$dir/log/lpadmin.out" 2>&1 &&
    cupsreject -r "sin papel de cheques" "$REJECTING" >>"$dir/log/lpadmin.out" 2>&1 || {
    cat "$dir/log/lpadmin.out" >&2
    exit 1
  }
  # A third one whose driver offers only its fixed sizes: the same PPD without the custom size.
  sed -e '/^\*VariablePaperSize/d' -e '/^\*MaxMedia/d' -e '/^\*CustomPageSize/,/^\*End/d' \
    -e '/CustomPageSize/d' "$PPD" >"$dir/fixed.ppd"
  lpadmin -p "$FIXED" -E -v "cups-pdf:/$instance" -P "$dir/fixed.ppd" \
    >>"$dir/log/lpadmin.out" 2>&1 || {
    cat "$dir/log/lpadmin.out" >&2
    exit 1
  }
  echo "$CUPS_SERVER" >"$dir/server"
  echo "$QUEUE" >"$dir/queue"
  echo "$REJECTING" >"$dir/rejecting"
  echo "$FIXED" >"$dir/fixed"
  if [ -n "$watch" ]; then
    self=$0
    (
      while kill -0 "$watch" 2>/dev/null; do sleep 1; done
      sh "$self" stop "$dir"
    ) </dev/null >/dev/null 2>&1 &
  fi
  echo "$CUPS_SERVER"
  ;;
stop)
  [ -d "$dir" ] || exit 0
  dir=$(cd "$dir" && pwd)
  if [ -f "$dir/cupsd.pid" ]; then
    pid=$(cat "$dir/cupsd.pid")
    kill "$pid" 2>/dev/null || true
    tries=0
    while kill -0 "$pid" 2>/dev/null && [ $tries -lt 50 ]; do
      tries=$((tries + 1))
      sleep 0.1
    done
  fi
  if [ -f "$dir/instance" ]; then
    rm -f "/etc/cups/cups-pdf-$(cat "$dir/instance").conf"
  fi
  rm -rf "$dir"
  ;;
*)
  usage
  ;;
esac
