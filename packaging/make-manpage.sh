#!/usr/bin/env bash
# Writes the manual page of one program from the program's own help, with help2man.
#
#   make-manpage.sh [--date-from FILE] [--include FILE]... OUTPUT PROGRAM VERSION SUMMARY INCLUDE
#                   [SUBCOMMAND]
#
# --date-from FILE  the seconds since 1970 that date the page (its footer's month), as FILE holds
#          them (the build writes it, see source-date-epoch.cmake); when FILE is empty, or
#          without it, SOURCE_DATE_EPOCH, else the time of the run. The month is UTC's.
# --include FILE  one more file in help2man's include format, merged before INCLUDE (sections
#          that a build step made, such as the account of qel-gate(1) beyond its help); its
#          own sections come first in the page, in its order
# OUTPUT   the page to write (e.g. qel-cli.1), compressed with gzip -n -9 when it ends in .gz
#          (qel-cli.1.gz); replaced only after a good run
# PROGRAM  the built program; help2man runs "PROGRAM --help"
# VERSION  the version shown in the page's footer (the programs have no --version flag)
# SUMMARY  the one-line description of the NAME section
# INCLUDE  hand-written sections in help2man's include format (SYNOPSIS, EXAMPLES, ...)
# SUBCOMMAND, when given, is the command whose flags make the page's OPTIONS section: the
# "Flags:" block of "PROGRAM SUBCOMMAND --help", one tagged paragraph per flag.
#
# HELP2MAN names the help2man program (default: found through PATH).
set -euo pipefail

usage="usage: make-manpage.sh [--date-from FILE] [--include FILE]... OUTPUT PROGRAM VERSION SUMMARY INCLUDE [SUBCOMMAND]"
if [[ ${1-} == --date-from ]]; then
  (($# >= 2)) || { echo "$usage" >&2; exit 2; }
  epoch=$(<"$2")
  if [[ -n $epoch ]]; then
    [[ $epoch =~ ^[0-9]+$ ]] || { echo "make-manpage: $2 holds no number of seconds" >&2; exit 2; }
    export SOURCE_DATE_EPOCH=$epoch
  fi
  shift 2
fi
export TZ=UTC
includes=()
while [[ ${1-} == --include ]]; do
  (($# >= 2)) || { echo "$usage" >&2; exit 2; }
  includes+=(--include="$2")
  shift 2
done
if (($# < 5 || $# > 6)); then
  echo "$usage" >&2
  exit 2
fi
output=$1 program=$2 version=$3 summary=$4 include=$5 subcommand=${6-}
export LC_ALL=C.UTF-8

work=$(mktemp -d "$(dirname "$output")/.make-manpage.XXXXXX")
trap 'rm -rf "$work"' EXIT

# Escapes text for roff: backslashes, and a leading dot or quote that would start a request.
roff_text() {
  local text=${1//\\/\\e}
  [[ $text == [.\']* ]] && text="\\&$text"
  printf '%s\n' "$text"
}

# Prints the "Flags:" block of a help text as roff tagged paragraphs, one per flag:
#   "  -h, --help            help for generate"      -> \fB\-h\fR, \fB\-\-help\fR
#   "      --api string      Set the name of ..."    -> \fB\-\-api\fR \fIstring\fR
flags_to_roff() {
  local line in_flags=0 short long type text tag
  local pattern='^ +(-([[:alnum:]]), )?--([[:alnum:]-]+)( ([[:alpha:]]+))? {2,}(.*)$'
  while IFS= read -r line; do
    if [[ $line == Flags: ]]; then
      in_flags=1
      continue
    fi
    ((in_flags)) || continue
    [[ -n $line && $line == " "* ]] || break
    if [[ ! $line =~ $pattern ]]; then
      echo "make-manpage: cannot read the flag line: $line" >&2
      return 1
    fi
    short=${BASH_REMATCH[2]} long=${BASH_REMATCH[3]} type=${BASH_REMATCH[5]} text=${BASH_REMATCH[6]}
    tag="\\fB\\-\\-${long//-/\\-}\\fR"
    [[ -n $short ]] && tag="\\fB\\-$short\\fR, $tag"
    [[ -n $type ]] && tag+=" \\fI$type\\fR"
    printf '.TP\n%s\n' "$tag"
    roff_text "$text"
  done
  ((in_flags)) || { echo "make-manpage: the help text has no Flags: block" >&2; return 1; }
}

includes+=(--include="$include")
name=$(basename "$program")
if [[ -n $subcommand ]]; then
  help=$("$program" "$subcommand" --help)
  {
    echo "[OPTIONS]"
    echo "The flags of"
    echo ".BR \"${name//-/\\-} ${subcommand//-/\\-}\" :"
    flags_to_roff <<<"$help"
  } >"$work/options.h2m"
  includes+=(--include="$work/options.h2m")
fi

# help2man files all that follows a line "Examples:" under EXAMPLES. So it reads the help through
# a program of the same name that moves that block (up to the next line that is not indented) to
# the end: the blocks after it in the help (the commands, the flags, ...) stay in DESCRIPTION.
# shellcheck disable=SC2016 # the awk program is awk's, not the shell's
examples_last='
  /^Examples:$/ { examples = 1 }
  examples && /^[^ ]/ && !/^Examples:$/ { examples = 0 }
  examples { moved = moved $0 "\n"; next }
  { print }
  END { if (moved != "") { sub(/\n+$/, "\n", moved); printf "\n%s", moved } }'
mkdir "$work/bin"
printf '#!/usr/bin/env bash\nset -o pipefail\n%q "$@" | awk %q\n' "$program" "$examples_last" \
  >"$work/bin/$name"
chmod +x "$work/bin/$name"

"${HELP2MAN:-help2man}" --no-info --section=1 --version-string="$version" --name="$summary" \
  "${includes[@]}" --output="$work/page" "$work/bin/$name"
grep -q '^\.TH ' "$work/page" || { echo "make-manpage: help2man wrote no .TH line" >&2; exit 1; }
if [[ $output == *.gz ]]; then
  gzip -n -9 "$work/page"
  mv "$work/page.gz" "$output"
else
  mv "$work/page" "$output"
fi
