#!/usr/bin/env bash
# Packs the release archive of the build (packaging/make-dist.sh) and checks what a user gets:
# the same bytes from two packings, the files with their owners, modes and times, a SHA256SUMS
# that `sha256sum -c` accepts, static programs, and each program at work from the unpacked folder
# against a sandbox, with nothing on PATH but bash, curl and jq.
#
# ctest runs it as dist_test; it is skipped (status 77) when the build's programs are not static
# (a sanitizer build). By hand, after a build:
#   QEL_BUILD_DIR=build QEL_VERSION=0.1.0 QEL_MAN_PAGES=ON tests/install/dist_test.sh
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=lib.sh
source "$(dirname "$0")/lib.sh"

build=${QEL_BUILD_DIR:?set QEL_BUILD_DIR to the build folder}
version=${QEL_VERSION:?set QEL_VERSION to the project version}
man_pages=${QEL_MAN_PAGES:-ON}
source_dir=${QEL_SOURCE_DIR:-$(cd "$(dirname "$0")/../.." && pwd)}
if [[ ${QEL_STATIC:-ON} != ON ]]; then
  echo "skipped: the build's programs are not static executables (a sanitizer build?)"
  exit 77
fi

name=qel-cli-$version-linux-$(uname -m)
sandbox_pid=
stop_sandbox() {
  [[ -n $sandbox_pid ]] && kill "$sandbox_pid" 2>/dev/null && wait "$sandbox_pid" 2>/dev/null
  sandbox_pid=
}
trap 'stop_sandbox; rm -rf "$scratch"' EXIT

# Packs the archive into the folder $1, with the environment's SOURCE_DATE_EPOCH.
pack() {
  local out=$1
  if ! env -u DESTDIR bash "$source_dir/packaging/make-dist.sh" "$build" "$out" "$version" \
      >"$out.log" 2>&1; then
    cat "$out.log" >&2
    echo "FAIL: make-dist.sh failed (is the build complete?)" >&2
    exit 1
  fi
}

# --- Deterministic packing ----------------------------------------------------------------------

# Unset, SOURCE_DATE_EPOCH defaults to the commit's date; outside a git checkout, set it.
if commit_time=$(bash "$source_dir/packaging/source-date-epoch.sh" "$source_dir" 2>/dev/null); then
  unset SOURCE_DATE_EPOCH
  want_time=$commit_time
else
  export SOURCE_DATE_EPOCH=1767225600
  want_time=$SOURCE_DATE_EPOCH
fi
pack "$scratch/first"
pack "$scratch/second"
archive=$scratch/first/$name.tar.gz
[[ -f $archive ]] || { echo "FAIL: no $name.tar.gz among: $(ls "$scratch/first")" >&2; exit 1; }
cmp -s "$archive" "$scratch/second/$name.tar.gz" || fail "two packings of the same build differ"
check_eq "SHA256SUMS" "$(cd "$scratch/first" && sha256sum "$name.tar.gz")" \
  "$(cat "$scratch/first/SHA256SUMS")"
(cd "$scratch/first" && sha256sum --check --status SHA256SUMS) ||
  fail "sha256sum -c SHA256SUMS fails"

# gzip without the file's name and time: the header's flags hold no FNAME bit, its time is 0.
read -ra header < <(od -An -tu1 -N8 "$archive")
((header[3] & 8)) && fail "the gzip header holds a file name"
check_eq "the gzip header's time" "0 0 0 0" "${header[*]:4:4}"

# --- Contents: files only, sorted, owned by 0/0, executables 0755 and the rest 0644 -------------

mapfile -t want_files < <({ tool_files "$man_pages"; echo share/doc/qel-cli/LICENSE; } |
  LC_ALL=C sort | sed "s|^|$name/|")
listing=$(TZ=UTC tar --list --verbose --numeric-owner --full-time --gzip --file "$archive")
check_eq "the archive's entries, in order" "$(printf '%s\n' "${want_files[@]}")" \
  "$(awk '{ print $6 }' <<<"$listing")"
check_eq "entries not owned by 0/0" "" "$(awk '$2 != "0/0" { print $6 }' <<<"$listing")"
check_eq "entries with unusual modes" "" "$(awk '
  !($6 ~ /\/bin\// ? $1 == "-rwxr-xr-x" : $1 == "-rw-r--r--") { print $1, $6 }' <<<"$listing")"
stamp=$(TZ=UTC date -d "@$want_time" '+%F %T')
check_eq "entries not dated $stamp" "" \
  "$(awk -v stamp="$stamp" '$4 " " $5 != stamp { print $4, $5, $6 }' <<<"$listing")"

# Another SOURCE_DATE_EPOCH dates every entry with it.
SOURCE_DATE_EPOCH=1700000000 pack "$scratch/third"
check_eq "entries not dated 2023-11-14 22:13:20 by SOURCE_DATE_EPOCH" "" "$(
  TZ=UTC tar --list --verbose --full-time --gzip --file "$scratch/third/$name.tar.gz" |
  awk '$4 " " $5 != "2023-11-14 22:13:20" { print $4, $5, $6 }')"

# --- Unpacked straight into a prefix: the folders there keep their owner and mode ---------------

prefix=$scratch/prefix
mkdir -p "$prefix/bin"
chmod 0700 "$prefix/bin"
((EUID == 0)) && chown 65534:65534 "$prefix/bin"
bin_before=$(stat -c '%u:%g %a' "$prefix/bin")
tar --extract --gzip --file "$archive" --directory "$prefix" --strip-components=1
check_eq "bin/'s owner and mode after unpacking into the prefix" "$bin_before" \
  "$(stat -c '%u:%g %a' "$prefix/bin")"
check_eq "the files unpacked into the prefix, the missing folders created" \
  "$(printf '%s\n' "${want_files[@]#"$name/"}")" \
  "$(cd "$prefix" && find . -type f -printf '%P\n' | LC_ALL=C sort)"

# --- The unpacked programs ----------------------------------------------------------------------

tar --extract --gzip --file "$archive" --directory "$scratch"
dir=$scratch/$name
for doc in README.md LICENSE; do
  cmp -s "$source_dir/$doc" "$dir/share/doc/qel-cli/$doc" || fail "share/doc/qel-cli/$doc differs"
done

for program in "${programs[@]}"; do
  if command -v file >/dev/null; then
    kind=$(file --brief "$dir/bin/$program")
  else
    kind=$(readelf -lW "$dir/bin/$program" | grep -o 'Requesting program interpreter' ||
      echo static)
  fi
  [[ $kind =~ static ]] || fail "bin/$program is not a static executable: $kind"
done

# A folder with bash, curl and jq, and nothing else: the programs' PATH.
tools=$scratch/tools
mkdir "$tools"
for tool in bash curl jq; do
  ln -s "$(command -v "$tool")" "$tools/$tool"
done
# Runs an unpacked program in the folder $scratch/run with that PATH and no other environment.
run() {
  local program=$1
  shift
  (cd "$scratch/run" && env -i HOME="$scratch" PATH="$tools" "$dir/bin/$program" "$@")
}
mkdir "$scratch/run"

# Runs end at their first look, so a monitor ends at its first poll.
"$build/sandbox/qel-sandbox" --port 0 --lifetime 120 --run-seconds 0 \
  >"$scratch/sandbox.out" 2>"$scratch/sandbox.err" &
sandbox_pid=$!
for _ in $(seq 200); do
  [[ -s $scratch/sandbox.out ]] && break
  kill -0 "$sandbox_pid" 2>/dev/null ||
    { echo "FAIL: the sandbox did not start: $(cat "$scratch/sandbox.err")" >&2; exit 1; }
  sleep 0.05
done
server=$(head -n 1 "$scratch/sandbox.out")
[[ -n $server ]] || { echo "FAIL: the sandbox printed no address" >&2; exit 1; }
account=(--server "$server" --account-id sandbox-account --org-id default
         --project-id sandbox-project --api-key sandbox-key)

# Each program of the archive has its check against the sandbox, called below.
run_qel_cli() {
  local answer notify out
  if ! answer=$(run qel-cli generate --api launch-experiment "${account[@]}" \
      --workflow-id demo-complete 2>&1); then
    fail "qel-cli launch: $answer"
    return
  fi
  notify=$(jq -r '.data.runChaosExperiment.notifyID // empty' <<<"$answer" 2>/dev/null || true)
  [[ -n $notify ]] || { fail "qel-cli launch named no run: $answer"; return; }
  if out=$(run qel-cli generate --api monitor-experiment "${account[@]}" \
      --workflow-id demo-complete --notify-id "$notify" --delay 1 --timeout 10 2>&1); then
    check_eq "qel-cli monitor's last line" "Experiment completed, CurrentState: Completed" \
      "$(tail -n 1 <<<"$out")"
  else
    fail "qel-cli monitor: $out"
  fi
  if out=$(run qel-cli generate --api validate-resilience-score "${account[@]}" \
      --workflow-id demo-complete --notify-id "$notify" 2>&1); then
    check_eq "qel-cli validate's percentages" $'100\n100' "$out"
  else
    fail "qel-cli validate: $out"
  fi
}

run_qel_gate() {
  local out
  # The archive's name and its qel-gate tell one version.
  check_eq "qel-gate --version" "qel-gate $version" "$(run qel-gate --version 2>&1)"
  if out=$(run qel-gate "${account[@]}" --workflow-id demo-complete --delay 1 --timeout 30 \
      --junit "$scratch/run/junit.xml" 2>&1); then
    [[ -s $scratch/run/junit.xml ]] || fail "qel-gate wrote no JUnit report"
  else
    fail "qel-gate: $out"
  fi
}

for program in "${programs[@]}"; do
  run "$program" --help >/dev/null 2>&1 || fail "$program --help fails from the archive"
  case $program in
    qel-cli) run_qel_cli ;;
    qel-gate) run_qel_gate ;;
    *) fail "no check runs $program against the sandbox" ;;
  esac
done
stop_sandbox

finish
