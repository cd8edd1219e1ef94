#!/usr/bin/env bash
# Installs the pinned CI tools of package-lock.json into TOOLS_DIR (once), then checks every
# pipeline snippet of the README with them (check_readme_configs.py).
#
#   tests/ci-configs/check-readme-configs.sh TOOLS_DIR
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
tools=${1:?usage: check-readme-configs.sh TOOLS_DIR}
command -v npm >/dev/null || { echo "check-readme-configs: npm is needed on PATH" >&2; exit 2; }
mkdir -p "$tools"
if ! cmp -s "$here/package-lock.json" "$tools/package-lock.json"; then
  cp "$here/package.json" "$here/package-lock.json" "$tools/"
  npm ci --prefix "$tools" --no-audit --no-fund --loglevel=error >/dev/null
fi
exec /usr/bin/python3 "$here/check_readme_configs.py" "$here/../../README.md" \
  "$tools/node_modules/.bin"
