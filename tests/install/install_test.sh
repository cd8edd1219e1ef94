#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks what a user gets there: the files, the
# programs' help, the manual pages rendered by man, and the completion scripts loaded by real
# bash, zsh and fish with the installed qel-cli first on PATH.
#
# ctest runs it as install_test. By hand, after a build:
#   QEL_BUILD_DIR=build QEL_VERSION=0.1.0 QEL_MAN_PAGES=ON tests/install/install_test.sh
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=lib.sh
source "$(dirname "$0")/lib.sh"

build=${QEL_BUILD_DIR:?set QEL_BUILD_DIR to the build folder}
version=${QEL_VERSION:?set QEL_VERSION to the project version}
man_pages=${QEL_MAN_PAGES:-ON}
prefix=$scratch/prefix
cli=$prefix/bin/qel-cli

if ! env -u DESTDIR cmake --install "$build" --prefix "$prefix" >"$scratch/install.log" 2>&1; then
  cat "$scratch/install.log" >&2
  echo "FAIL: cmake --install failed (is the build complete?)" >&2
  exit 1
fi

# --- The files and their permission bits --------------------------------------------------------

check_eq "the installed files" "$(installed_files "$man_pages")" \
  "$(cd "$prefix" && find . \( -type f -o -type l \) -printf '%P\n' | LC_ALL=C sort)"
for program in "${programs[@]}" qel-sandbox; do
  [[ -x $prefix/bin/$program ]] || fail "bin/$program is not executable"
done
check_eq "installed files writable by group or others" "" \
  "$(cd "$prefix" && find . -type f -perm /022 -printf '%P\n')"

# --- The installed programs run ---------------------------------------------------------------

# program and arguments | a line its output must hold
help_cases=(
  "qel-cli --help|  qel-cli [command]"
  "qel-cli generate --help|  qel-cli generate [flags]"
  "qel-sandbox --help|  qel-sandbox [flags]"
)
for case in "${help_cases[@]}"; do
  IFS='|' read -r command_line want <<<"$case"
  read -ra words <<<"$command_line"
  if out=$("$prefix/bin/${words[0]}" "${words[@]:1}" 2>&1); then
    check_contains "$command_line" "$want" "$out"
  else
    fail "$command_line: exit status $?: $out"
  fi
done

# --- Completion scripts: as the installed program prints them, and working in each shell --------

# Each program's completion scripts, as the installed program prints them.
for program in "${programs[@]}"; do
  for shell in bash zsh fish; do
    file=$(completion_file "$shell" "$program")
    cmp -s <("$prefix/bin/$program" completion "$shell") "$prefix/$file" ||
      fail "$file differs from '$program completion $shell'"
  done
done

# qel-cli's, loaded by each shell.
declare -A completion_files
for shell in bash zsh fish; do completion_files[$shell]=$(completion_file "$shell" qel-cli); done

# Completes a command line as bash does on TAB at its end: loads the installed script, calls
# the function that `complete -p qel-cli` names, and prints COMPREPLY one entry a line.
complete_in_bash() {
  # shellcheck disable=SC2016 # the script expands its own variables
  env -i HOME="$scratch" PATH="$prefix/bin:$PATH" bash --norc --noprofile -c '
    source "$1" || exit 3
    registration=$(complete -p qel-cli) || { echo "no completion registered for qel-cli" >&2; exit 3; }
    [[ $registration =~ -F\ ([^ ]+) ]] || { echo "not a completion function: $registration" >&2; exit 3; }
    COMP_LINE=$2
    COMP_POINT=${#COMP_LINE}
    read -ra COMP_WORDS <<<"$COMP_LINE"
    [[ $COMP_LINE == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    "${BASH_REMATCH[1]}" qel-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    printf "%s\n" "${COMPREPLY[@]}"
  ' bash "$prefix/${completion_files[bash]}" "$1"
}

# command line | the candidates, separated by blanks
bash_cases=(
  "qel-cli gen|generate"
  "qel-cli he|help"
  "qel-cli completion fi|fish"
  "qel-cli generate --conf|--config"
  "qel-cli generate --api-k|--api-key"
  "qel-cli generate --api |launch-experiment monitor-experiment validate-resilience-score"
)
for case in "${bash_cases[@]}"; do
  IFS='|' read -r line want <<<"$case"
  if got=$(complete_in_bash "$line" 2>&1); then
    check_eq "bash completes '$line'" "$want" "$(tr '\n' ' ' <<<"$got" | sed 's/ *$//')"
  else
    fail "bash completion of '$line' failed: $got"
  fi
done

# zsh: compinit finds the script in its folder and binds it to qel-cli.
if command -v zsh >/dev/null; then
  # shellcheck disable=SC2016 # the script expands its own variables
  got=$(env -i HOME="$scratch" PATH="$prefix/bin:$PATH" zsh -f -c '
    fpath=("$1" $fpath)
    autoload -Uz compinit && compinit -u -D
    print -r -- "${_comps[qel-cli]-none}"
  ' zsh "$(dirname "$prefix/${completion_files[zsh]}")" 2>&1) || true
  check_eq "zsh binds the completion function of qel-cli" "_qel-cli" "$got"
else
  echo "skipped: zsh is not installed"
fi

# fish: the completer offers generate for "qel-cli gen".
if command -v fish >/dev/null; then
  # shellcheck disable=SC2016 # the script expands its own variables
  got=$(env -i HOME="$scratch" PATH="$prefix/bin:$PATH" fish --no-config -c '
    source $argv[1]; and complete --do-complete "qel-cli gen"
  ' "$prefix/${completion_files[fish]}" 2>&1) || true
  check_eq "fish completes 'qel-cli gen'" "generate" "${got%%$'\t'*}"
else
  echo "skipped: fish is not installed"
fi

# --- Manual pages ------------------------------------------------------------------------------

if [[ $man_pages == ON ]]; then
  for program in "${programs[@]}" qel-sandbox; do
    page=$prefix/share/man/man1/$program.1.gz
    th=$(gzip -dc "$page" | grep -m1 '^\.TH ' || true)
    check_contains "the .TH line of $program.1" ".TH ${program^^} \"1\"" "$th"
    check_contains "the .TH line of $program.1" "\"$program $version\"" "$th"

    if command -v man >/dev/null; then
      if ! text=$(MANWIDTH=100 MANPAGER=cat man --warnings -l "$page" 2>"$scratch/man.err"); then
        fail "man -l $program.1 failed: $(cat "$scratch/man.err")"
        continue
      fi
      check_eq "warnings of man -l $program.1" "" "$(cat "$scratch/man.err")"
      for heading in NAME SYNOPSIS DESCRIPTION "SEE ALSO"; do
        grep -qx "$heading" <<<"$text" || fail "$program.1 has no $heading section"
      done
      check_contains "the NAME section of $program.1" "$program - " "$text"
    fi
  done

  # Every flag of `qel-cli generate --help` is in the page's OPTIONS.
  if command -v man >/dev/null; then
    options=$(MANWIDTH=100 MANPAGER=cat man -l "$prefix/share/man/man1/qel-cli.1.gz" 2>/dev/null |
      sed -n '/^OPTIONS$/,/^[A-Z]/p')
    while read -r flag; do
      grep -qE -- "(^|[ ,])$flag( |$)" <<<"$options" || fail "qel-cli.1 OPTIONS lacks $flag"
    done < <("$cli" generate --help | sed -n '/^Flags:/,$p' | grep -oE -- '--[a-z-]+')
  fi
fi

finish
