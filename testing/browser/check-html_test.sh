#!/usr/bin/env bash
# Tests check-html.py on its fixtures: fixtures/good.html passes every check; fixtures/bad.html
# fails `static`, naming each fault, and `dom`, naming the element its script adds; and a copy of
# good.html whose colour comes from a <style> element shows that colour in a plain screenshot but
# not under the policy of `csp`. Runs the real browser. Ends with "N passed, N failed"; exits 1
# when any case failed.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
check=(/usr/bin/python3 "$here/check-html.py")
good=$here/fixtures/good.html
bad=$here/fixtures/bad.html
red='#b3261e'
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

passed=0
failed=0

pass() {
  passed=$((passed + 1))
  echo "ok: $1"
}

fail() {
  failed=$((failed + 1))
  echo "FAILED: $1" >&2
  if [[ -s $tmp/err ]]; then sed 's/^/  stderr: /' "$tmp/err" >&2; fi
  if [[ -s $tmp/out ]]; then sed 's/^/  stdout: /' "$tmp/out" >&2; fi
}

# run CMD...: runs it with its output in $tmp/out and $tmp/err; sets status.
run() {
  status=0
  "$@" >"$tmp/out" 2>"$tmp/err" || status=$?
}

# expect_pass NAME CMD...: CMD exits 0 and prints nothing.
expect_pass() {
  local name=$1
  shift
  run "$@"
  if ((status == 0)) && [[ ! -s $tmp/out && ! -s $tmp/err ]]; then
    pass "$name"
  else
    fail "$name (exit status $status; expected 0 and no output)"
  fi
}

# expect_fail NAME STATUS PATTERN... -- CMD...: CMD exits with STATUS, prints nothing on stdout,
# and each PATTERN (an extended regular expression) matches a line of its stderr.
expect_fail() {
  local name=$1 want=$2
  shift 2
  local patterns=()
  while [[ $1 != -- ]]; do
    patterns+=("$1")
    shift
  done
  shift
  run "$@"
  local missing=()
  for p in "${patterns[@]}"; do
    grep -Eq -- "$p" "$tmp/err" || missing+=("$p")
  done
  if ((status == want)) && [[ ! -s $tmp/out ]] && ((${#missing[@]} == 0)); then
    pass "$name"
  else
    fail "$name (exit status $status, expected $want; stderr lacks: ${missing[*]-nothing})"
  fi
}

# png_check NAME PNG WIDTH COLOUR MIN: PNG is WIDTH pixels wide and holds at least MIN pixels of
# COLOUR (±8 per channel).
png_check() {
  local name=$1
  run /usr/bin/python3 - "$2" "$3" "$4" "$5" <<'EOF'
import sys
from PIL import Image
path, width, colour, least = sys.argv[1], int(sys.argv[2]), sys.argv[3], int(sys.argv[4])
rgb = [int(colour[i:i + 2], 16) for i in (1, 3, 5)]
with Image.open(path) as picture:
    picture = picture.convert("RGB")
count = sum(n for n, p in picture.getcolors(1 << 24)
            if all(abs(a - b) <= 8 for a, b in zip(p, rgb)))
if picture.size[0] != width or count < least:
    sys.exit(f"{path}: {picture.size[0]} wide, {count} pixels of {colour}")
EOF
  if ((status == 0)); then pass "$name"; else fail "$name"; fi
}

# good.html passes every check.
expect_pass "static passes good.html" "${check[@]}" static "$good"
expect_pass "pdf finds the h1 and a table row of good.html" \
  "${check[@]}" pdf "$good" --expect "Gate report: 3 runs" --expect "run-3 failed" \
  --keep "$tmp/good.pdf"
if [[ $(head -c 5 "$tmp/good.pdf") == %PDF- ]]; then pass "pdf --keep keeps the PDF"; else
  fail "pdf --keep keeps the PDF"; fi
expect_pass "dom finds no element the browser made in good.html" "${check[@]}" dom "$good"
expect_pass "csp counts the chart's colour in good.html under the policy" \
  "${check[@]}" csp "$good" --colour "$red" --min-pixels 1000 --screenshot "$tmp/csp.png"
png_check "csp --screenshot keeps the screenshot" "$tmp/csp.png" 1280 "$red" 60000
expect_pass "screenshot of good.html" "${check[@]}" screenshot "$good" --width 800 "$tmp/good.png"
png_check "the screenshot is 800 wide and shows the chart" "$tmp/good.png" 800 "$red" 60000

# Each check can fail.
expect_fail "pdf names the text the PDF lacks" 1 'lacks "Gate report: 4 runs"' -- \
  "${check[@]}" pdf "$good" --expect "Gate report: 4 runs"
expect_fail "csp fails on too few pixels" 1 '60000 pixels of #b3261e .*fewer than 60001' -- \
  "${check[@]}" csp "$good" --colour "$red" --min-pixels 60001

# bad.html: each fault named.
expect_fail "static names each fault of bad.html" 1 \
  'bad\.html: <script> element' \
  'bad\.html: <img onerror=.*event handler attribute onerror' \
  'bad\.html: <h1 style=.*style attribute' \
  'bad\.html: <img src="https://example\.invalid/chart\.png">: URL to outside the file' \
  'bad\.html: <img> element' -- \
  "${check[@]}" static "$bad"
expect_fail "dom names the element bad.html's script adds" 1 \
  "bad\\.html: <b>: 1 in the browser's DOM, 0 in the file" -- \
  "${check[@]}" dom "$bad"

# The parse is strict: good.html without its doctype fails.
sed '/<!DOCTYPE html>/d' "$good" >"$tmp/no-doctype.html"
expect_fail "static fails without a doctype" 1 'parse error: .*Expected DOCTYPE' -- \
  "${check[@]}" static "$tmp/no-doctype.html"

# The policy is enforced: a colour set by a <style> element shows without it, not under it.
sed -e 's|<rect fill="#b3261e" |<rect |' -e "s|^</style>|  rect { fill: $red; }\\n</style>|" \
  "$good" >"$tmp/styled.html"
if grep -q "rect { fill: $red; }" "$tmp/styled.html" && ! grep -q "fill=\"$red\"" \
    "$tmp/styled.html"; then pass "styled.html made"; else fail "styled.html made"; fi
expect_pass "screenshot of styled.html" "${check[@]}" screenshot "$tmp/styled.html" --width 800 \
  "$tmp/styled.png"
png_check "without the policy, styled.html shows the colour" "$tmp/styled.png" 800 "$red" 60000
expect_fail "under the policy, styled.html does not" 1 '^.*styled\.html: 0 pixels of #b3261e' -- \
  "${check[@]}" csp "$tmp/styled.html" --colour "$red" --min-pixels 1000

# Bad usage and missing tools exit 2.
expect_fail "no subcommand is bad usage" 2 'usage:' -- "${check[@]}"
expect_fail "a bad colour is bad usage" 2 "not a colour" -- \
  "${check[@]}" csp "$good" --colour red --min-pixels 1
expect_fail "a missing file" 2 'no-such\.html' -- "${check[@]}" static "$tmp/no-such.html"
expect_fail "a missing browser" 2 'QEL_CHROMIUM=.*no such program' -- \
  env QEL_CHROMIUM="$tmp/no-browser" "${check[@]}" dom "$good"

echo "$passed passed, $failed failed"
((failed == 0))
