# shellcheck shell=bash
# Helpers shared by the install and package tests; source it from bash.
#
#   source "$(dirname "$0")/lib.sh"   # sets $scratch: a private folder, removed at exit
#   check_eq "what is checked" "$want" "$got"
#   finish                            # exit status 1 when a check failed, else 0
#
# Checks report every failure and go on, so one run shows all that is wrong.

failures=0

# Reports a failed check on standard error.
fail() {
  printf 'FAIL: %s\n' "$*" >&2
  failures=$((failures + 1))
}

# Compares two texts; on a difference shows both.
check_eq() {
  local what=$1 want=$2 got=$3
  [[ $want == "$got" ]] && return 0
  fail "$what"
  diff -u --label want --label got <(printf '%s\n' "$want") <(printf '%s\n' "$got") >&2 || true
}

# Checks that a text holds a fragment.
check_contains() {
  local what=$1 fragment=$2 text=$3
  [[ $text == *"$fragment"* ]] || fail "$what: no \"$fragment\" in: $text"
}

# A private folder for the test's files, removed when the test exits.
scratch=$(mktemp -d "${TMPDIR:-/tmp}/qel-install-test.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

# The programs a user runs, as the build lists them (QEL_PROGRAMS); qel-sandbox comes beside.
read -ra programs <<<"${QEL_PROGRAMS:-qel-cli}"

# Prints where the completion script of a program ($2) for a shell ($1) lies under a prefix.
completion_file() {
  case $1 in
    bash) echo "share/bash-completion/completions/$2" ;;
    zsh) echo "share/zsh/vendor-completions/_$2" ;;
    fish) echo "share/fish/vendor_completions.d/$2.fish" ;;
  esac
}

# Prints the files of the install component "tools" under a prefix: the programs, with their
# manual pages when the first argument is ON, their completion scripts, and the documents.
tool_files() {
  local man_pages=$1 program shell
  for program in "${programs[@]}"; do
    echo "bin/$program"
    for shell in bash zsh fish; do completion_file "$shell" "$program"; done
    if [[ $man_pages == ON ]]; then printf '%s\n' "share/man/man1/$program.1.gz"; fi
  done
  printf '%s\n' share/doc/qel-cli/copyright share/doc/qel-cli/README.md
}

# Prints the files an installation puts under its prefix, sorted; the manual pages when the
# first argument is ON.
installed_files() {
  local man_pages=$1
  {
    tool_files "$man_pages"
    echo bin/qel-sandbox
    if [[ $man_pages == ON ]]; then echo share/man/man1/qel-sandbox.1.gz; fi
  } | LC_ALL=C sort
}

# Ends the test with status 1 when a check failed.
finish() {
  if ((failures > 0)); then
    echo "$failures check(s) failed" >&2
    exit 1
  fi
  echo "all checks passed"
  exit 0
}
