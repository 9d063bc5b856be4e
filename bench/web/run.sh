#!/usr/bin/env bash
# The browser page's benchmark (webbench.py says what it measures); needs a
# build in BUILD_DIR (default build/) and installs Chromium, its driver and
# Selenium with apt-get when they are missing.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
missing=""
for p in chromium chromium-driver python3-selenium; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
    apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $missing
fi
BUILD_DIR=${BUILD_DIR:-$ROOT/build} exec /usr/bin/python3 "$ROOT/bench/web/webbench.py"
