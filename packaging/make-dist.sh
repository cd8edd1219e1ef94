#!/usr/bin/env bash
# Packs the release archive of a build: the install components "tools" and "archive" (the
# programs, their manual pages and completion scripts, README, copyright and LICENSE), stripped,
# under one folder laid out as an installation prefix.
#
#   make-dist.sh BUILD OUTPUT VERSION
#
# BUILD    the build folder, built (`cmake --build BUILD --target dist` builds what it needs)
# OUTPUT   where to write qel-cli-VERSION-linux-ARCH.tar.gz (ARCH: uname -m) and SHA256SUMS,
#          which holds its checksum in the format of `sha256sum -c`
# VERSION  the project's version
#
# Every program must be a static executable: one that runs on any Linux of its architecture,
# whatever its C library. The packing is deterministic: names sorted, owner and group 0, every
# time SOURCE_DATE_EPOCH (default: the date of the source tree's last commit that changed more
# than the records of releases, see source-date-epoch.sh), gzip without name or time, so the same
# build packed twice gives the same bytes, before and after its digests are committed.
set -euo pipefail

die() { echo "make-dist: $*" >&2; exit 1; }
(($# == 3)) || die "usage: make-dist.sh BUILD OUTPUT VERSION"
build=$1 output=$2 version=$3
source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
name=qel-cli-$version-linux-$(uname -m)
export LC_ALL=C

if [[ -z ${SOURCE_DATE_EPOCH-} ]]; then
  SOURCE_DATE_EPOCH=$(bash "$source_dir/packaging/source-date-epoch.sh" "$source_dir" \
    2>/dev/null) ||
    die "$source_dir is not a git checkout: set SOURCE_DATE_EPOCH to the release's time"
fi
[[ $SOURCE_DATE_EPOCH =~ ^[0-9]+$ ]] ||
  die "SOURCE_DATE_EPOCH is not a number of seconds: $SOURCE_DATE_EPOCH"

mkdir -p "$output"
work=$(mktemp -d "$output/.make-dist.XXXXXX")
trap 'rm -rf "$work"' EXIT
stage=$work/$name

for component in tools archive; do
  if ! cmake --install "$build" --component "$component" --prefix "$stage" --strip \
      >"$work/install.log" 2>&1; then
    cat "$work/install.log" >&2
    die "cmake --install of the $component component failed (is the build complete?)"
  fi
done

# A static executable asks for no program interpreter and no shared library.
for program in "$stage"/bin/*; do
  if readelf -lW "$program" | grep -q 'Requesting program interpreter' ||
     readelf -dW "$program" | grep -q '(NEEDED)'; then
    die "$(basename "$program") is not a static executable (a sanitizer build?)"
  fi
done

# Files only, no folders: unpacked over an existing prefix, it keeps the owner and mode of the
# folders there (their times change as files land in them) and creates the missing ones.
(cd "$work" && find "$name" -type f -print0 | sort -z |
  tar --create --null --no-recursion --files-from=- --format=gnu --numeric-owner \
    --owner=0 --group=0 --mode=a+r,u+w,go-w --mtime="@$SOURCE_DATE_EPOCH") |
  gzip -n -9 >"$work/$name.tar.gz"
(cd "$work" && sha256sum "$name.tar.gz" >SHA256SUMS)

mv "$work/$name.tar.gz" "$output/$name.tar.gz"
mv "$work/SHA256SUMS" "$output/SHA256SUMS"
echo "$output/$name.tar.gz"
