#!/bin/sh
# Runs the suite on simulated cards until Ctrl-C.
set -eu
build=${1:-build}
top=$(cd "$(dirname "$0")/.." && pwd)
run=$(mktemp -d /tmp/vorns-demo.XXXXXX)
mkdir -p "$run/dev"
trap 'rm -rf "$run"' EXIT
modules=""
[ -f "$build/modules/vorn_kova.so" ] && modules="$modules --insmod $build/modules/vorn_kova.so"
[ -f "$build/modules/Vorntty.so" ] && modules="$modules --insmod $build/modules/Vorntty.so"
echo "devices under $run/dev"
# shellcheck disable=SC2086
"$build/bin/vornsim" --dev "$run/dev" --cards "$top/platform/host/demo.cards" $modules
