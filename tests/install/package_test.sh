#!/usr/bin/env bash
# Builds the Debian package with CPack into a temporary folder and checks its control fields
# (name, version, section, maintainer, dependencies, description), its contents, the programs'
# hardening, and what lintian finds in it: no error, no warning, no hardening tag.
#
# ctest runs it as package_test; it is skipped (status 77) where dpkg-deb or dpkg-shlibdeps
# is missing, and after its other checks where lintian is. By hand, after a build:
#   QEL_BUILD_DIR=build QEL_VERSION=0.1.0 QEL_MAN_PAGES=ON tests/install/package_test.sh
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=lib.sh
source "$(dirname "$0")/lib.sh"

build=${QEL_BUILD_DIR:?set QEL_BUILD_DIR to the build folder}
version=${QEL_VERSION:?set QEL_VERSION to the project version}
man_pages=${QEL_MAN_PAGES:-ON}
source_dir=${QEL_SOURCE_DIR:-$(cd "$(dirname "$0")/../.." && pwd)}

for tool in dpkg-deb dpkg-shlibdeps; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done

if ! env -u DESTDIR cpack --config "$build/CPackConfig.cmake" -B "$scratch/out" \
    >"$scratch/cpack.log" 2>&1; then
  cat "$scratch/cpack.log" >&2
  echo "FAIL: cpack failed (is the build complete?)" >&2
  exit 1
fi

arch=$(dpkg --print-architecture)
deb=$scratch/out/qel-cli_${version}-1_${arch}.deb
if [[ ! -f $deb ]]; then
  echo "FAIL: no $(basename "$deb") among: $(ls "$scratch/out")" >&2
  exit 1
fi

# --- Control fields -----------------------------------------------------------------------------

field() { dpkg-deb --field "$deb" "$1"; }

# field | value
field_cases=(
  "Package|qel-cli"
  "Version|$version-1"
  "Architecture|$arch"
  "Section|utils"
  "Priority|optional"
  "Maintainer|qel-cli developers <dev@qel.example>"
)
for case in "${field_cases[@]}"; do
  IFS='|' read -r name want <<<"$case"
  check_eq "the $name field" "$want" "$(field "$name")"
done

# The request scripts need curl and jq (bash is essential: named with a version or not at all);
# qel-sandbox needs its HTTP library and the C++ runtime, which dpkg-shlibdeps names.
depends=$(field Depends)
mapfile -t names < <(sed -E 's/[,|]/\n/g' <<<"$depends" | sed -E 's/^ +//; s/[ (].*//' | sort -u)
[[ ", $depends," =~ [,|]\ *bash\ *[,|] ]] && fail "Depends names bash without a version: $depends"
for wanted in curl jq libc6 libstdc++6 'libcpp-httplib*'; do
  found=0
  for name in "${names[@]}"; do
    # shellcheck disable=SC2053 # the wanted name may be a pattern
    [[ $name == $wanted ]] && found=1
  done
  ((found)) || fail "Depends names no $wanted: $depends"
done

description=$(field Description)
summary=${description%%$'\n'*}
[[ -n $summary && ${#summary} -le 80 ]] || fail "the Description's first line is empty or too long: $summary"
[[ $description == *$'\n '* ]] || fail "the Description has no long text: $description"
check_eq "Description lines over 80 columns" "" "$(awk 'length > 80' <<<"$description")"

# --- Contents -----------------------------------------------------------------------------------

# Every file under /usr, owned by root, executables 0755 and the rest 0644.
listing=$(dpkg-deb --contents "$deb")
files=$(awk '$1 !~ /^d/ { sub(/^\.\//, "", $6); print $6 }' <<<"$listing" | LC_ALL=C sort)
check_eq "the packaged files" "$({
    installed_files "$man_pages"
    printf '%s\n' share/doc/qel-cli/changelog.Debian.gz share/lintian/overrides/qel-cli
  } | LC_ALL=C sort | sed 's|^|usr/|')" "$files"
check_eq "files not owned by root" "" "$(awk '$2 != "root/root" { print $6 }' <<<"$listing")"
check_eq "files with unusual permission bits" "" "$(awk '
  $1 ~ /^-/ && !($6 ~ /\/bin\// ? $1 == "-rwxr-xr-x" : $1 == "-rw-r--r--") { print $1, $6 }
' <<<"$listing")"

dpkg-deb --extract "$deb" "$scratch/root"
cmp -s "$source_dir/packaging/copyright" "$scratch/root/usr/share/doc/qel-cli/copyright" ||
  fail "usr/share/doc/qel-cli/copyright differs from packaging/copyright"
changelog=$(gzip -dc "$scratch/root/usr/share/doc/qel-cli/changelog.Debian.gz")
check_eq "the changelog's latest entry" "qel-cli ($version-1)" \
  "$(head -n 1 <<<"$changelog" | cut -d' ' -f1,2)"
for program in "${programs[@]}" qel-sandbox; do
  "$scratch/root/usr/bin/$program" --help >/dev/null 2>&1 ||
    fail "the packaged $program does not run: --help failed"
done

# --- Hardening ----------------------------------------------------------------------------------

# Every program is linked with full RELRO: its relocations read-only once done, and (where it has
# any dynamic relocations at all) all done at start-up.
for program in "${programs[@]}" qel-sandbox; do
  headers=$(readelf --wide --program-headers --dynamic "$scratch/root/usr/bin/$program")
  grep -q ' GNU_RELRO ' <<<"$headers" || fail "$program has no read-only relocations (GNU_RELRO)"
  if grep -q '^Dynamic section' <<<"$headers"; then
    grep -Eq '\(FLAGS\) .*BIND_NOW|\(FLAGS_1\) .* NOW' <<<"$headers" ||
      fail "$program binds its symbols lazily (no BIND_NOW)"
  fi
done

# --- lintian ------------------------------------------------------------------------------------

if ! command -v lintian >/dev/null; then
  ((failures == 0)) && { echo "skipped: lintian is not installed"; exit 77; }
  finish
fi
# Tags at error and warning level, and of any level about hardening (the stack protector, glibc's
# checked functions, RELRO and binding at start-up); overridden ones are not shown.
if report=$(lintian --display-info --fail-on none "$deb" 2>"$scratch/lintian.err"); then
  check_eq "lintian's errors and warnings" "" "$(grep -E '^[EW]: ' <<<"$report" || true)"
  tags=$(grep -E '^[A-Z]: [^ ]+: hardening-' <<<"$report" || true)
  # A sanitizer or unoptimised build has no checked functions to show: _FORTIFY_SOURCE needs the
  # optimiser, and the sanitizers watch those calls themselves.
  if [[ ${QEL_FORTIFIED-1} != 1 ]]; then
    tags=$(grep -v ': hardening-no-fortify-functions ' <<<"$tags" || true)
  fi
  check_eq "lintian's hardening tags" "" "$tags"
else
  fail "lintian failed: $(cat "$scratch/lintian.err")"
fi

finish
