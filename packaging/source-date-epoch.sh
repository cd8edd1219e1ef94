#!/usr/bin/env bash
# Prints the time that stamps the release archive, in seconds since 1970: the date of the last
# commit of the source tree that changed more than the records of releases, the release digests
# (ci-step/SHA256SUMS) and the GitLab component that carries a copy of them. So committing a
# release's digests leaves the archive they describe as it was.
#
#   source-date-epoch.sh [SOURCE_DIR]   (default: the tree this script is in)
#
# Fails with one line when SOURCE_DIR is not a git checkout or has no such commit.
set -euo pipefail
source_dir=${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}
release_records=(ci-step/SHA256SUMS templates/qel-gate/template.yml)
epoch=$(git -C "$source_dir" log -1 --format=%ct -- . "${release_records[@]/#/:(top,exclude)}" \
  2>/dev/null) || epoch=''
if [[ ! $epoch =~ ^[0-9]+$ ]]; then
  echo "source-date-epoch: $source_dir has no commit to date the archive by" >&2
  exit 1
fi
echo "$epoch"
