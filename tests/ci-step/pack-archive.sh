#!/usr/bin/env bash
# Packs the build's release archive for the tests of the CI step, as `make dist` does, into OUT
# (its qel-cli-VERSION-linux-ARCH.tar.gz and SHA256SUMS, and nothing else).
#
#   tests/ci-step/pack-archive.sh BUILD OUT VERSION
#
# Status 77 (skipped) when the build's programs are not static executables (a sanitizer build),
# which no release archive holds; OUT is then left empty.
set -euo pipefail
(($# == 3)) || { echo "usage: pack-archive.sh BUILD OUT VERSION" >&2; exit 2; }
build=$1 out=$2 version=$3
source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
rm -rf "$out"
mkdir -p "$out"
if ! log=$(env -u DESTDIR bash "$source_dir/packaging/make-dist.sh" "$build" "$out" "$version" \
    2>&1); then
  if [[ $log == *"is not a static executable"* ]]; then
    rm -rf "$out" && mkdir -p "$out"
    echo "skipped: $log"
    exit 77
  fi
  echo "$log" >&2
  exit 1
fi
echo "$log"
