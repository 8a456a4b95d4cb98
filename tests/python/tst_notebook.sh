#!/usr/bin/env bash
# Executes docs/enclave.ipynb as a reader would, into a temporary folder: any cell that raises
# fails the test, and both figures (the sweep's and the world's picture) must be drawn inline.
#   tst_notebook.sh NOTEBOOK
set -euo pipefail
notebook=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cp "$notebook" "$tmp/enclave.ipynb"
export PYDEVD_DISABLE_FILE_VALIDATION=1
jupyter-nbconvert --to notebook --execute --ExecutePreprocessor.timeout=600 \
  --output executed.ipynb "$tmp/enclave.ipynb"
figures=$(grep -c '"image/png"' "$tmp/executed.ipynb" || true)
if [ "$figures" -ne 2 ]; then
  echo "FAIL: the executed notebook shows $figures figures, not 2" >&2
  exit 1
fi
echo "ok: the notebook runs and draws its two figures"
