#!/bin/sh
# Fetches axe-core (the accessibility checker the browser test runs in the
# page; test-only, never shipped) from the npm registry into DIR, default
# build/axe-core. The test finds it there or through WHARFLINE_AXE.
set -e
DIR=${1:-$(dirname "$0")/../../build/axe-core}
mkdir -p "$DIR"
cd "$DIR"
npm pack axe-core@4.10.3 >/dev/null 2>&1
tar xzf axe-core-4.10.3.tgz package/axe.min.js package/LICENSE
mv package/axe.min.js package/LICENSE . && rmdir package && rm axe-core-4.10.3.tgz
echo "$PWD/axe.min.js"
