#!/usr/bin/env bash
# The release's digests and its archive agree by design: in a scratch git repository holding this
# checkout's release files, the build is packed, its digest recorded with ci-step/record-digests
# and committed, and the build, its manual pages made again in another month, packed again from
# the new commit gives the same bytes, which the recorded line (in ci-step/SHA256SUMS and in the
# GitLab component) names, with one line after it for each of its programs. A commit of any
# other file dates the archive anew, so the rule leaves out only the records of releases.
# Recording is idempotent, and a recorded name with another digest is refused.
#
# ctest runs it as ci_step_release_test; skipped (77) when the build's programs are not static.
#   QEL_BUILD_DIR=build QEL_VERSION=0.1.0 tests/ci-step/release_test.sh
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=../install/lib.sh
source "$(dirname "$0")/../install/lib.sh"

build=$(cd "${QEL_BUILD_DIR:?set QEL_BUILD_DIR to the build folder}" && pwd)
version=${QEL_VERSION:?set QEL_VERSION to the project version}
source_dir=${QEL_SOURCE_DIR:-$(cd "$(dirname "$0")/../.." && pwd)}

repo=$scratch/repo
mkdir -p "$repo"
for path in packaging ci-step templates README.md; do
  cp -R "$source_dir/$path" "$repo/"
done
git -C "$repo" init -q
git -C "$repo" config user.name qel
git -C "$repo" config user.email qel@qel.example
# Commits everything at the time $1 (seconds since 1970), with the message $2.
commit() {
  git -C "$repo" add -A
  GIT_AUTHOR_DATE="@$1 +0000" GIT_COMMITTER_DATE="@$1 +0000" git -C "$repo" commit -q -m "$2"
}
# Packs the build with the repository's make-dist.sh into $1; prints the archive's digest.
pack() {
  local out=$scratch/$1 log
  if ! log=$(env -u SOURCE_DATE_EPOCH -u DESTDIR bash "$repo/packaging/make-dist.sh" "$build" \
      "$out" "$version" 2>&1); then
    if [[ $log == *"is not a static executable"* ]]; then
      echo "skipped: $log"
      exit 77
    fi
    echo "FAIL: make-dist.sh: $log" >&2
    exit 1
  fi
  cut -d ' ' -f 1 "$out/SHA256SUMS"
}

# Makes the build's manual pages again, with a clock 45 days on, as a rebuild from the tag in
# another month would: what the archive holds is dated by the sources, never by the clock.
remake_pages() {
  local pages=("$build"/packaging/man/*.1.gz) page
  [[ -e ${pages[0]} ]] || return 0  # a build without manual pages
  command -v faketime >/dev/null ||
    { echo "FAIL: faketime is not installed (scripts/bootstrap faketime)" >&2; exit 1; }
  touch -d @0 "${pages[@]}"
  if ! faketime -f +45d cmake --build "$build" --target qel-docs >"$scratch/remake.log" 2>&1; then
    cat "$scratch/remake.log" >&2
    echo "FAIL: the manual pages could not be made again" >&2
    exit 1
  fi
  for page in "${pages[@]}"; do
    [[ $(stat -c %Y "$page") != 0 ]] || fail "$(basename "$page") was not made again"
  done
}

commit 1700000000 "the release's version"
before=$(pack before)
name=$(awk '{ print $2 }' "$scratch/before/SHA256SUMS")
"$repo/ci-step/record-digests" "$scratch/before/SHA256SUMS" >/dev/null
check_eq "what recording the digests changed" \
  $'ci-step/SHA256SUMS\ntemplates/qel-gate/template.yml' \
  "$(git -C "$repo" status --porcelain | awk '{ print $2 }' | sort)"
commit 1700003600 "the release's digests"

remake_pages
after=$(pack after)
check_eq "the archive's digest before and after its digest was committed" "$before" "$after"
cmp -s "$scratch/before/$name" "$scratch/after/$name" || fail "the two archives differ"
check_eq "the line recorded for $name" "$after  $name" \
  "$(grep -F "  $name" "$repo/ci-step/SHA256SUMS")"
# After it, one line for each program of the archive, which a reused tool cache is checked by.
mkdir "$scratch/unpacked"
tar -xzf "$scratch/after/$name" -C "$scratch/unpacked"
check_eq "the lines recorded for the programs of $name" \
  "$(cd "$scratch/unpacked" && sha256sum "${name%.tar.gz}"/bin/*)" \
  "$(grep -F "  ${name%.tar.gz}/" "$repo/ci-step/SHA256SUMS")"
check_eq "the programs recorded" "qel-cli qel-gate" \
  "$(cd "$scratch/unpacked/${name%.tar.gz}/bin" && echo *)"
"$repo/ci-step/embed" --check || fail "the component does not hold the recorded digest"
grep -qF "$after  $name" "$repo/templates/qel-gate/template.yml" ||
  fail "no line for $name in the component"

# Recording again changes nothing.
"$repo/ci-step/record-digests" "$scratch/after/SHA256SUMS" >/dev/null
check_eq "files changed by recording the same digest again" "" \
  "$(git -C "$repo" status --porcelain)"

# Any other commit moves the archive's date, and with it its bytes.
echo >>"$repo/README.md"
commit 1700007200 "a change of the sources"
moved=$(pack moved)
[[ $moved != "$before" ]] || fail "a commit of README.md left the archive's date as it was"

# That archive, of a name already recorded, is refused, and nothing is recorded.
if out=$("$repo/ci-step/record-digests" "$scratch/moved/SHA256SUMS" 2>&1); then
  fail "another digest for $name was recorded"
else
  check_contains "the refusal" "a published digest never changes" "$out"
fi
check_eq "files changed by the refused digest" "" "$(git -C "$repo" status --porcelain)"
# A SHA256SUMS whose archive is not beside it, or does not match it, records nothing.
printf '%064d  %s\n' 0 "$name" >"$scratch/moved/other.sums"
if out=$("$repo/ci-step/record-digests" "$scratch/moved/other.sums" 2>&1); then
  fail "a line that its archive does not match was recorded"
else
  check_contains "the refusal" "does not match its line in" "$out"
fi
check_eq "files changed by the unmatched line" "" "$(git -C "$repo" status --porcelain)"

finish
