#!/bin/sh
# Runs every benchmark of the build; each prints its own figures.
set -eu
build=${1:-build}
for b in "$build"/bench/*; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  VORN_BUILD_DIR="$build" VORN_SOURCE_DIR="$(pwd)" "$b"
done
