#!/bin/sh
# Fetches axe-core (the accessibility checker the browser test runs in the
# page; test-only, never shipped) from the npm registry into DIR, default
# build/axe-core. The test finds it there or through WHARFLINE_AXE. Without
# the registry it says so and the browser test leaves that check out.
set -e
DIR=${1:-$(dirname "$0")/../../build/axe-core}
mkdir -p "$DIR"
cd "$DIR"
if ! npm pack axe-core@4.10.3 >npm.log 2>&1; then
    echo "axe-core could not be fetched (npm pack failed; see $PWD/npm.log)"
    exit 0
fi
tar xzf axe-core-4.10.3.tgz package/axe.min.js package/LICENSE
mv package/axe.min.js package/LICENSE . && rmdir package && rm axe-core-4.10.3.tgz
echo "$PWD/axe.min.js"
