#!/usr/bin/env bash
# Every relative link and #anchor of README.md and doc/*.md leads somewhere, and every program of
# the tree that their sh blocks run is there and executable; no network. The rules are told in
# doc_links_check.py.
set -euo pipefail
cd "$MORVIK_SOURCE"
python3 tests/e2e/doc_links_check.py --tree . README.md doc/*.md
