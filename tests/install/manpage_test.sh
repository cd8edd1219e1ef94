#!/usr/bin/env bash
# qel-gate(1) says all that `qel-gate --help` said before the help was cut to fit a screen: each
# paragraph of that long help (qel-gate-long-help.txt, and each item of its list of exit
# statuses) stands in the rendered page, word for word, the spacing and line breaks aside. And
# each command of the help's examples stands in the page's EXAMPLES, which sets them itself.
#
# QEL_BUILD_DIR is the build folder. Skipped (77) in a build without manual pages, or without man.
set -euo pipefail

here=$(dirname "$0")
# shellcheck source-path=SCRIPTDIR source=lib.sh
source "$here/lib.sh"

if [[ ${QEL_MAN_PAGES:-ON} != ON ]]; then
  echo "skipped: this build makes no manual pages"
  exit 77
fi
if ! command -v man >/dev/null; then
  echo "skipped: man is not installed (scripts/bootstrap man-db)"
  exit 77
fi

# Text with each run of white space made one blank.
squeeze() { tr -s '[:space:]' ' '; }

# The page as a reader sees it, in ASCII, neither hyphenated nor justified, one long line.
page=$(MANWIDTH=1000 MANPAGER=cat LC_ALL=C man --nh --nj -l \
  "$QEL_BUILD_DIR/packaging/man/qel-gate.1.gz" | squeeze)
[[ -n $page ]] || fail "man rendered nothing of qel-gate.1"

# The paragraphs of the long help, one a line: paragraphs are apart, and in a list each line
# indented by two blanks begins an item.
mapfile -t paragraphs < <(awk '
  function flush() { if (entry != "") print entry; entry = "" }
  /^$/ { flush(); next }
  /^  [^ ]/ { flush() }
  { entry = entry " " $0 }
  END { flush() }' "$here/qel-gate-long-help.txt" | sed 's/[[:space:]][[:space:]]*/ /g; s/^ //; s/ $//')
((${#paragraphs[@]} > 0)) || fail "qel-gate-long-help.txt holds no paragraph"
for paragraph in "${paragraphs[@]}"; do
  [[ $page == *"$paragraph"* ]] || fail "qel-gate.1 lacks the help's paragraph: $paragraph"
done

# The examples: each "$ COMMAND" line of the help, in EXAMPLES with its lines joined.
examples=${page#* EXAMPLES }
examples=${examples%% SEE ALSO *}
examples=${examples// \\ / }
mapfile -t commands < <("$QEL_BUILD_DIR/bin/qel-gate" --help | sed -n 's/^ *\$ //p')
((${#commands[@]} > 0)) || fail "qel-gate --help shows no example"
for command in "${commands[@]}"; do
  command=$(squeeze <<<"$command" | sed 's/ $//')
  [[ $examples == *"$command"* ]] || fail "the EXAMPLES of qel-gate.1 lack: $command"
done

finish
