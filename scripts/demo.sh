#!/bin/sh
# Runs the suite on simulated cards until Ctrl-C, with the web server on a loopback port.
set -eu
build=${1:-build}
top=$(cd "$(dirname "$0")/.." && pwd)
run=$(mktemp -d /tmp/vorns-demo.XXXXXX)
mkdir -p "$run/dev"
xinetd_pid=""
cleanup() {
  if [ -n "$xinetd_pid" ]; then
    kill "$xinetd_pid" 2>/dev/null || true
    wait "$xinetd_pid" 2>/dev/null || true
  fi
  rm -rf "$run"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
modules=""
[ -f "$build/modules/vorn_kova.so" ] && modules="$modules --insmod $build/modules/vorn_kova.so"
[ -f "$build/modules/Vorntty.so" ] && modules="$modules --insmod $build/modules/Vorntty.so"
echo "devices under $run/dev"

# The web server: a private xinetd (own configuration, loopback only) starts vorn_httpd per connection
# on a copy of the document root whose password file holds a salted hash of the demo password.
password=${VORN_DEMO_PASSWORD:-vorns-demo}
port=${VORN_DEMO_HTTP_PORT:-$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')}
cp -r "$top/web/htdocs" "$run/htdocs"
printf '%s\n' "$password" | "$build/bin/vorn_httpd_passwd" "$run/htdocs"
user_line=""
[ "$(id -u)" -eq 0 ] && user_line="user = root"
cat > "$run/xinetd.conf" <<CONF
defaults
{
    log_type = FILE $run/connections.log
    instances = UNLIMITED
    per_source = UNLIMITED
    cps = 10000 1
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
    server = $(cd "$build/bin" && pwd)/vorn_httpd
    server_args = $run/htdocs
    env = VORN_DEV_DIR=$run/dev
}
CONF
/usr/sbin/xinetd -dontfork -filelog "$run/xinetd.log" -f "$run/xinetd.conf" -pidfile "$run/xinetd.pid" &
xinetd_pid=$!
echo "web server: http://127.0.0.1:$port/ (log in with the password: $password)"
[ "$(id -u)" -eq 0 ] || echo "note: logins are kept only when the web server runs as root"

# shellcheck disable=SC2086
"$build/bin/vornsim" --dev "$run/dev" --cards "$top/platform/host/demo.cards" $modules
