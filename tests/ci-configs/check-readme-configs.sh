#!/usr/bin/env bash
# Installs the pinned CI tools of package-lock.json into TOOLS_DIR (once), then checks every
# pipeline snippet of the README with them (check_readme_configs.py).
#
#   tests/ci-configs/check-readme-configs.sh TOOLS_DIR
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
tools=${1:?usage: check-readme-configs.sh TOOLS_DIR}
"$here/install-tools.sh" "$tools"
exec /usr/bin/python3 "$here/check_readme_configs.py" "$here/../../README.md" \
  "$tools/node_modules/.bin"
