#!/usr/bin/env bash
# Installs the CI tools and libraries pinned in package-lock.json into TOOLS_DIR/node_modules,
# once: again only when the lockfile changed.
#
#   tests/ci-configs/install-tools.sh TOOLS_DIR
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
tools=${1:?usage: install-tools.sh TOOLS_DIR}
command -v npm >/dev/null || { echo "install-tools: npm is needed on PATH" >&2; exit 2; }
mkdir -p "$tools"
if ! cmp -s "$here/package-lock.json" "$tools/package-lock.json"; then
  rm -f "$tools/package-lock.json"
  cp "$here/package.json" "$here/package-lock.json" "$tools/"
  npm ci --prefix "$tools" --no-audit --no-fund --loglevel=error >/dev/null
fi
