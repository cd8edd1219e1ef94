#!/usr/bin/env bash
# Installs qel-gate for a CI job from its release archive, checked against the SHA-256 that the
# step's own files hold, or checks the qel-gate already on PATH. The GitHub Action and the GitLab
# component both run it.
#
#   install.sh --version VERSION --install true|false --digests FILE --os OS --arch ARCH
#              --url FOLDER --tool-cache DIR
#
# --install true   downloads FOLDER/qel-cli-VERSION-linux-ARCH.tar.gz, checks its SHA-256
#                  against the line for that name in FILE (the format of `sha256sum`) before
#                  anything is unpacked, and unpacks it into DIR/qel-gate/VERSION/ARCH. FILE
#                  also holds the SHA-256 of each program of the archive (the lines for
#                  qel-cli-VERSION-linux-ARCH/bin/PROGRAM): the tree's bin/, which goes on PATH,
#                  holds those programs and nothing else, each matching its line. A later job
#                  takes the tree again only after checking its bin/ so against FILE (nothing
#                  the tool cache holds vouches for it), and that its qel-gate tells VERSION;
#                  DIR/qel-gate/VERSION/ARCH.sha256, written last, only marks a tree unpacked
#                  whole. OS and ARCH are the runner's (Linux, X64, ARM64) or uname's (Linux,
#                  x86_64, aarch64). The download honours curl's proxy and CA variables
#                  (https_proxy, no_proxy, SSL_CERT_FILE, CURL_CA_BUNDLE, ...).
# --install false  uses the qel-gate on PATH, once it tells VERSION.
#
# Prints the folder to put first on PATH on standard output (nothing with --install false), its
# progress on standard error, and every refusal as one line there, with exit status 1; usage
# errors exit 2. Nothing lands in the tool cache unless it passed the check.
set -euo pipefail
export LC_ALL=C

say() { printf 'qel-gate install: %s\n' "$*" >&2; }

# TEXT with each "%XX" decoded; a "%" not followed by two hex digits stays as it is.
percent_decoded() {
  local text=$1 out='' hex char
  while [[ $text == *%* ]]; do
    out+=${text%%\%*}
    text=${text#*%}
    hex=${text:0:2}
    if [[ $hex =~ ^[0-9A-Fa-f]{2}$ ]]; then
      printf -v char '%b' "\\x$hex"
      out+=$char
      text=${text:2}
    else
      out+=%
    fi
  done
  printf '%s' "$out$text"
}

# The secrets no line may show, the longest first (collect_secrets): the user information of
# each proxy variable of curl's (curl repeats one in some of its errors: "Unsupported proxy
# syntax in 'http://user:password@...'"), that is what comes before its last "@" after the
# scheme's "://", and that of the download URL's host part; each whole, its user and its
# password, as written and percent-decoded. The rule of qel-gate's own lines
# (gate/proxy-credentials.h).
secrets=()
add_user_information() {
  local info=$1 part
  local parts=("$info" "${info%%:*}")
  [[ $info != *:* ]] || parts+=("${info#*:}")
  for part in "${parts[@]}"; do
    secrets+=("$part" "$(percent_decoded "$part")")
  done
}
collect_secrets() {
  local variable value rest
  for variable in https_proxy HTTPS_PROXY http_proxy all_proxy ALL_PROXY; do
    value=${!variable-}
    [[ $value == *://* ]] && value=${value#*://}
    [[ $value != *@* ]] || add_user_information "${value%@*}"
  done
  rest=${url#*://}
  rest=${rest%%[/?#]*}
  [[ $rest != *@* ]] || add_user_information "${rest%@*}"
  ((${#secrets[@]} > 0)) || return 0
  mapfile -t secrets < <(
    for value in "${secrets[@]}"; do
      [[ -z $value ]] || printf '%d %s\n' "${#value}" "$value"
    done | sort -s -r -n -k 1,1 | cut -d ' ' -f 2- | awk '!seen[$0]++')
}

# URL without the user information of its host part.
without_user() {
  local scheme=${1%%://*} rest=${1#*://} authority
  authority=${rest%%[/?#]*}
  printf '%s://%s%s' "$scheme" "${authority##*@}" "${rest:${#authority}}"
}

# TEXT with each secret replaced by "***", unless it is only part of a longer word (a letter, a
# digit or one of "-._~" right before or after it).
hidden() {
  local text=$1 secret rest out before after
  for secret in "${secrets[@]}"; do
    [[ -n $secret ]] || continue
    out='' rest=$text
    while [[ $rest == *"$secret"* ]]; do
      before=${rest%%"$secret"*}
      after=${rest:${#before}+${#secret}}
      out+=$before
      if [[ ${out: -1} == [[:alnum:]._~-] || ${after:0:1} == [[:alnum:]._~-] ]]; then
        out+=${secret:0:1}
        rest=${rest:${#before}+1}
      else
        out+='***'
        rest=$after
      fi
    done
    text=$out$rest
  done
  printf '%s' "$text"
}

# A value as a message shows it: no secret, one line, and no "##[" that a CI log would read as a
# command.
shown() { hidden "$1" | tr '\000-\037\177' '?' | sed 's/##\[/##?/g'; }
die() { say "$*"; exit 1; }
usage() { say "$*"; exit 2; }

version='' install='' digests='' os='' arch='' url='' cache=''
while (($# > 0)); do
  (($# >= 2)) || usage "$1 needs a value"
  case $1 in
    --version) version=$2 ;;
    --install) install=$2 ;;
    --digests) digests=$2 ;;
    --os) os=$2 ;;
    --arch) arch=$2 ;;
    --url) url=$2 ;;
    --tool-cache) cache=$2 ;;
    *) usage "unknown argument: $(shown "$1")" ;;
  esac
  shift 2
done
collect_secrets

# The version names folders and files: digits and dots, and an optional suffix of the same
# characters as a tag's (0.1.0, 1.2.0-rc.1).
[[ $version =~ ^[0-9]+\.[0-9]+\.[0-9]+(-[0-9A-Za-z.]+)?$ ]] ||
  die "version must be a release's version such as 0.1.0, not '$(shown "$version")'"

# The qel-gate that PATH finds, checked for the version asked for.
check_path() {
  local program told
  program=$(command -v qel-gate) || die "install is false, but no qel-gate is on PATH"
  told=$("$program" --version 2>/dev/null | head -n 1) || told=''
  [[ $told == "qel-gate $version" ]] ||
    die "$(shown "$program") on PATH tells '$(shown "$told")', not 'qel-gate $version'"
  say "using $(shown "$program"), qel-gate $version"
}

case $install in
  false) check_path; exit 0 ;;
  true) ;;
  *) die "install must be true or false, not '$(shown "$install")'" ;;
esac

[[ -n $digests && -n $cache ]] || usage "--digests and --tool-cache are needed to install"
[[ $os == Linux ]] || die "qel-gate runs on Linux runners only, not on '$(shown "$os")'"
case $arch in
  X64 | x86_64 | amd64) arch=x86_64 ;;
  ARM64 | aarch64 | arm64) arch=aarch64 ;;
  *) [[ $arch =~ ^[A-Za-z0-9_]+$ ]] ||
       die "the runner's architecture '$(shown "$arch")' is not one a release is built for" ;;
esac
# One URL, no blanks or control characters; curl takes it after --url, so it is never an option.
[[ $url =~ ^https?://[^[:space:][:cntrl:]]+$ ]] ||
  die "the download folder must be one http:// or https:// URL, not '$(shown "$url")'"
[[ -r $digests ]] || die "cannot read the digests file $digests"

name=qel-cli-$version-linux-$arch.tar.gz
# The digest of the archive: the one line for its name ("HEX  NAME", or "HEX *NAME").
want=$(awk -v name="$name" '
  ($2 == name || $2 == "*" name) && length($1) == 64 && $1 ~ /^[0-9a-f]+$/ { print $1 }' "$digests")
if [[ -z $want ]]; then
  others=$(awk -v prefix="qel-cli-$version-linux-" '
    { n = $2; sub(/^\*/, "", n) }
    index(n, prefix) == 1 && n ~ /\.tar\.gz$/ {
      a = substr(n, length(prefix) + 1); sub(/\.tar\.gz$/, "", a); print a
    }' \
    "$digests" | sort -u | paste -sd ' ' -)
  if [[ -n $others ]]; then
    die "qel-gate $version has no release archive for $arch (it has: $others)"
  fi
  die "no SHA-256 of qel-gate $version in $digests: this version of the step knows no such release"
fi
[[ $(wc -l <<<"$want") == 1 ]] || die "$digests holds more than one SHA-256 of $name"

# The programs of the archive and their digests, "HEX PROGRAM" sorted by name: the lines for
# its bin/ ("HEX  qel-cli-VERSION-linux-ARCH/bin/PROGRAM"), each a plain name.
programs=$(awk -v prefix="${name%.tar.gz}/bin/" '
  { n = $2; sub(/^\*/, "", n) }
  index(n, prefix) == 1 && length($1) == 64 && $1 ~ /^[0-9a-f]+$/ {
    p = substr(n, length(prefix) + 1)
    if (p ~ /^[A-Za-z0-9][A-Za-z0-9._-]*$/) print $1, p
  }' "$digests" | sort -u | sort -k 2,2)
program_names=$(cut -d ' ' -f 2 <<<"$programs")
[[ -z $(uniq -d <<<"$program_names") ]] ||
  die "$digests holds more than one SHA-256 of a program of $name"
grep -q -x qel-gate <<<"$program_names" ||
  die "$digests holds no SHA-256 of the qel-gate of $name: this version of the step cannot check it"

home=$cache/qel-gate/$version
tree=$home/$arch
record=$home/$arch.sha256

# Whether BIN holds the programs of the archive and nothing else (no hidden file, no folder),
# each a plain file that matches its SHA-256 in the digests file: all that goes on PATH.
programs_match() {
  local bin=$1 listed digest program
  [[ -d $bin && ! -L $bin ]] || return 1
  listed=$(find "$bin" -mindepth 1 -maxdepth 1 -printf '%P\n' | sort)
  [[ $listed == "$program_names" ]] || return 1
  while read -r digest program; do
    [[ -f $bin/$program && ! -L $bin/$program ]] || return 1
    [[ $(sha256sum <"$bin/$program" | cut -d ' ' -f 1) == "$digest" ]] || return 1
  done <<<"$programs"
}

# Whether the tree in the tool cache is the one this archive unpacks to, as far as PATH sees it.
cached() {
  [[ -f $record && $(cat "$record") == "$want  $name" ]] || return 1
  programs_match "$tree/bin" || return 1
  [[ $("$tree/bin/qel-gate" --version 2>/dev/null) == "qel-gate $version" ]]
}

if cached; then
  say "qel-gate $version from the tool cache ($tree), its programs checked against their digests"
  printf '%s\n' "$tree/bin"
  exit 0
fi
if [[ -e $record || -e $tree ]]; then
  say "the tool cache's qel-gate $version does not match its digests: installing it again"
fi

work=$(mktemp -d "${RUNNER_TEMP:-${TMPDIR:-/tmp}}/qel-gate-install.XXXXXX")
stage='' new_record=''
trap 'rm -rf "$work" ${stage:+"$stage"} ${new_record:+"$new_record"}' EXIT

source_url=${url%/}/$name
shown_url=$(shown "$(without_user "$source_url")")
say "downloading $shown_url"
# -q: no ~/.curlrc; proxies and CAs come from the environment as curl reads it.
if ! curl -q --fail --silent --show-error --location --proto '=http,https' \
    --connect-timeout 30 --max-time 600 --retry 3 --output "$work/$name" --url "$source_url" \
    2>"$work/curl.err"; then
  die "could not download $shown_url: $(shown "$(tail -n 1 "$work/curl.err")")"
fi
got=$(sha256sum <"$work/$name" | cut -d ' ' -f 1)
[[ $got == "$want" ]] ||
  die "$name does not match its SHA-256 in $digests: got $got, want $want; nothing installed"
say "$name matches its SHA-256 $want"

mkdir -p "$home"
stage=$(mktemp -d "$home/.$arch.XXXXXX")
tar --extract --gzip --file "$work/$name" --directory "$stage" --strip-components=1 \
  --no-same-owner ||
  die "cannot unpack $name into $home"
programs_match "$stage/bin" ||
  die "the programs of $name are not those whose SHA-256 $digests holds; nothing installed"
[[ $("$stage/bin/qel-gate" --version 2>/dev/null) == "qel-gate $version" ]] ||
  die "the qel-gate of $name does not tell 'qel-gate $version'"

# The record goes last: a tree without it, or with another one, is never taken.
rm -f "$record"
rm -rf "$tree"
mv "$stage" "$tree"
stage=''
new_record=$(mktemp "$home/.$arch.sha256.XXXXXX")
printf '%s  %s\n' "$want" "$name" >"$new_record"
mv "$new_record" "$record"
new_record=''
say "qel-gate $version installed in $tree"
printf '%s\n' "$tree/bin"
