#!/bin/sh
# Runs the suite on simulated cards until Ctrl-C, with the web server on a loopback port and a virtual
# adapter (101) over both demo cards.
set -eu
# The build folder as an absolute path: the commands printed below work from any folder.
build=$(cd "${1:-build}" && pwd)
top=$(cd "$(dirname "$0")/.." && pwd)
run=$(mktemp -d /tmp/vorns-demo.XXXXXX)
mkdir -p "$run/dev" "$run/proc" "$run/install"
xinetd_pid=""
host_pid=""
cleanup() {
  # The host first: it unloads the modules and leaves when they are gone.
  if [ -n "$host_pid" ]; then
    kill -TERM "$host_pid" 2>/dev/null || true
    wait "$host_pid" 2>/dev/null || true
  fi
  if [ -n "$xinetd_pid" ]; then
    kill "$xinetd_pid" 2>/dev/null || true
    wait "$xinetd_pid" 2>/dev/null || true
  fi
  rm -rf "$run"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
# Vorntty works over virtual adapters when it finds one at its load: with vorn_kova it is loaded
# only after virtual adapter 101 exists (the host loads it on SIGUSR1).
kova=""
modules=""
if [ -f "$build/modules/vorn_kova.so" ]; then
  kova=yes
  modules="$modules --insmod $build/modules/vorn_kova.so"
fi
if [ -f "$build/modules/Vorntty.so" ]; then
  if [ -n "$kova" ]; then
    modules="$modules --insmod-on-usr1 $build/modules/Vorntty.so"
  else
    modules="$modules --insmod $build/modules/Vorntty.so"
  fi
fi
echo "devices under $run/dev"

# The web server: a private xinetd (own configuration, loopback only) starts vorn_httpd per connection
# on a copy of the document root whose password file holds a salted hash of the demo password. It
# reaches the host's devices, and keeps its settings in $run/install/vorns_cfg.rc.
password=${VORN_DEMO_PASSWORD:-vorns-demo}
port=${VORN_DEMO_HTTP_PORT:-$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')}
cp -r "$top/web/htdocs" "$run/htdocs"
# A sample card trace for the trace viewer, the D-channel and the audio-tap pages, until the host's
# card trace (vorntrace_ctl start) writes the cards' own; the host's call log for the call pages.
cp "$top/web/tests/fixtures/vorntrace_sample.txt" "$run/vorntrace.txt"
sed -i "s#/var/log/vorntrace.txt#$run/vorntrace.txt#g; s#/var/log/vorntrace_tool#$run/vorntrace_tool#g; \
  s#/var/log/vorncalls.log#$run/vorncalls.log#g" "$run/htdocs/storage.ini"
printf '%s\n' "$password" | "$build/bin/vorn_httpd_passwd" "$run/htdocs"
printf '# vorns configuration of the demo\n# SHELL_CFG_START\n# SHELL_CFG_END\n' > "$run/install/vorns_cfg.rc"
# Stand-ins for the installation's scripts (Start, Stop, Config.dlg, restart, update, support) and
# its card trace tool (vorntrace), which act on the simulated cards.
cp "$top/web/tests/fixtures/install/"* "$run/install/"
# The trace control script of the trace page, speaking to the host's trace.ctl.
cp "$build/bin/vorntrace_ctl" "$run/install/"
user_line=""
[ "$(id -u)" -eq 0 ] && user_line="user = root"
cat > "$run/xinetd.conf" <<CONF
defaults
{
    log_type = FILE $run/connections.log
    # As docs/vorn_httpd.md advises: a bounded number of server processes, fewer per client.
    instances = 32
    per_source = 12
    cps = 200 2
}
service vorn_httpd
{
    type = UNLISTED
    id = vorn_httpd
    socket_type = stream
    protocol = tcp
    wait = no
    $user_line
    bind = 127.0.0.1
    port = $port
    flags = IPv4
    server = $build/bin/vorn_httpd
    server_args = $run/htdocs
    env = VORN_DEV_DIR=$run/dev VORN_PROC_DIR=$run/proc VORN_INSTALL_DIR=$run/install VORN_WAV_FILE=$run/vorntrace.wav
}
CONF
/usr/sbin/xinetd -dontfork -filelog "$run/xinetd.log" -f "$run/xinetd.conf" -pidfile "$run/xinetd.pid" &
xinetd_pid=$!

# The core driver's configuration library: absent by default, so that the settings pages apply
# settings at once; VORN_DEMO_CFG_LIB=present leaves them to the library.
cfglib_option=--no-cfglib
[ "${VORN_DEMO_CFG_LIB:-absent}" = present ] && cfglib_option=""
: > "$run/vornsim.out"
# The host in the background, so that the virtual adapter can be created once it is ready; Ctrl-C
# reaches this script, whose exit stops the host with SIGTERM. Its terminal gets the warnings and
# errors of the kernel log and the drivers; every line goes to the log file.
# shellcheck disable=SC2086
"$build/bin/vornsim" --dev "$run/dev" --proc "$run/proc" $cfglib_option --cards "$top/platform/host/demo.cards" \
  $modules --trace "$run/vorntrace.txt" --call-log "$run/vorncalls.log" --log-file "$run/vornsim.log" \
  > "$run/vornsim.out" &
host_pid=$!
# Waits until the host printed the line $1.
wait_for_host() {
  while ! grep -qx "$1" "$run/vornsim.out"; do
    if ! kill -0 "$host_pid" 2>/dev/null; then
      cat "$run/vornsim.out"
      wait "$host_pid" || exit $?
      exit 1
    fi
    sleep 0.1
  done
}
wait_for_host ready
cat "$run/vornsim.out"
if [ -n "$kova" ]; then
  number=$(python3 "$top/web/tests/vornidi.py" --dev "$run/dev" create-virtual 1 2)
  echo "virtual adapter $number over the cards 1 and 2"
  if [ -f "$build/modules/Vorntty.so" ]; then
    kill -USR1 "$host_pid"
    wait_for_host loaded
    echo "Vorntty loaded over virtual adapter $number"
  fi
fi
echo "web server: http://127.0.0.1:$port/ (log in with the password: $password)"
if [ -n "$cfglib_option" ]; then
  echo "configuration library: absent, so settings apply at once (VORN_DEMO_CFG_LIB=present to change)"
else
  echo "configuration library: present, so settings are left to it (VORN_DEMO_CFG_LIB=absent to change)"
fi
echo "cards and the numbers they own (a call to one of them reaches that card):"
awk '$1 == "card" {
  name = ""; logical = ""; numbers = ""
  for (i = 2; i <= NF; i++) {
    split($i, pair, "=")
    if (pair[1] == "name") name = pair[2]
    else if (pair[1] == "logical") logical = pair[2]
    else if (pair[1] == "number") numbers = pair[2]
  }
  printf "  card %s (%s): %s\n", logical, name, numbers
}' "$top/platform/host/demo.cards"
if [ -e "$run/dev/Vorntty01" ]; then
  echo "modem ports: $run/dev/Vorntty01 and on (try: picocom $run/dev/Vorntty01, then ATI)"
  echo "  every profile starts with S0=255 (no calls): a port takes calls only after ATS0=0 (it rings;"
  echo "  answer with ATA on RING) or ATS0=1 (it answers at once). A call: ATS0=1 on Vorntty02, then"
  echo "  ATD5552000 (a number of card 2) on Vorntty01"
fi
echo "card trace: started and stopped on the page /trace.cgi, or VORN_DEV_DIR=$run/dev $build/bin/vorntrace_ctl start (then stop); call log: $run/vorncalls.log"
echo "driver log: $run/vornsim.log (every line of the kernel log and the drivers; at 1 MiB it moves to"
echo "  vornsim.log.1, so 2 MiB at most; this terminal shows only their warnings and errors)"
echo "the run folder $run, with the call log, the card trace and the driver log, goes when the demo stops"
echo "file transfer: export CAPI20_DEVICE=$run/dev/capi20, then in one folder: $build/bin/plimo2 -serve"
echo "               and in another: $build/bin/plimo2 FILE -n5552000:FILE"
[ "$(id -u)" -eq 0 ] || echo "note: logins are kept only when the web server runs as root"
wait "$host_pid"
