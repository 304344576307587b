#!/bin/sh
# Installs what a fresh Debian 12 machine lacks for building, testing and the demo.
set -eu
packages="cmake make g++ clang libclang-rt-14-dev googletest libgtest-dev libgmock-dev
  libgd-dev libjpeg-dev libcrypt-dev xinetd chromium chromium-driver python3 curl
  picocom expect lrzsz sox tmux efax mgetty-fax ppp"
missing=""
for p in $packages; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
echo "installing:$missing"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends $missing
