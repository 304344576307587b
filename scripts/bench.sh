#!/bin/sh
# Runs every benchmark of the build; each prints its own figures.
set -eu
build=$(cd "${1:-build}" && pwd)
for b in "$build"/bench/*; do
  [ -f "$b" ] && [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  VORN_BUILD_DIR="$build" VORN_SOURCE_DIR="$(pwd)" "$b"
done
