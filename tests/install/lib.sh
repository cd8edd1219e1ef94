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

# Prints the files an installation puts under its prefix, sorted; the manual pages when the
# first argument is ON.
installed_files() {
  local man_pages=$1
  {
    printf '%s\n' bin/qel-cli bin/qel-sandbox \
      share/bash-completion/completions/qel-cli \
      share/zsh/vendor-completions/_qel-cli \
      share/fish/vendor_completions.d/qel-cli.fish \
      share/doc/qel-cli/copyright share/doc/qel-cli/README.md
    if [[ $man_pages == ON ]]; then
      printf '%s\n' share/man/man1/qel-cli.1 share/man/man1/qel-sandbox.1
    fi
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
