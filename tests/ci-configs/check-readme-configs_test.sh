#!/usr/bin/env bash
# Tests check_readme_configs.py on a README whose every snippet is wrong: each fault is named by
# its line, and the check fails.
#
#   tests/ci-configs/check-readme-configs_test.sh TOOLS_DIR   (as check-readme-configs.sh leaves it)
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
tools=${1:?usage: check-readme-configs_test.sh TOOLS_DIR}
"$here/check-readme-configs.sh" "$tools" >/dev/null  # installs the tools when missing
out=$(/usr/bin/python3 "$here/check_readme_configs.py" "$here/fixtures/bad-readme.md" \
  "$tools/node_modules/.bin" 2>&1) && { echo "the bad README passed"; exit 1; }
failed=0
for want in "README.md:3: github:" "README.md:11: gitlab:" "expose_as" \
    "README.md:20: azure: step 1: inputs belong to a task" \
    "README.md:20: azure: step 2: task 'PublishTestResults' is not NAME@MAJOR" \
    "README.md:27: not YAML" \
    "README.md:31: gitlab: input 'workflow-id' is not declared by the component" \
    "README.md:31: gitlab: This GitLab CI configuration is invalid" \
    "\`min-probe\` input: provided value is not a string"; do
  if [[ $out != *"$want"* ]]; then
    echo "missing: $want"
    failed=1
  fi
done
((failed == 0)) || { echo "$out"; exit 1; }
