#!/bin/sh
# Installs what building and testing Wharfline needs on Debian 12.
set -e
PACKAGES="cmake ninja-build g++ pkg-config qt6-base-dev libqt6sql6-sqlite qt6-translations-l10n qt6-svg-dev qt6-image-formats-plugins qcoro-qt6-dev \
qt6-tools-dev qt6-l10n-tools qt6-tools-dev-tools fonts-wqy-microhei \
libmicrohttpd-dev libcurl4-openssl-dev nlohmann-json3-dev libssl-dev libqrencode-dev libgtest-dev zlib1g-dev \
openssl curl tcpdump desktop-file-utils man-db bash-completion appstream dpkg-dev file iproute2 util-linux \
clang-14 libclang-rt-14-dev \
chromium chromium-driver python3-selenium"
SUDO=""
if [ "$(id -u)" != "0" ]; then SUDO="sudo"; fi
missing=""
for p in $PACKAGES; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
    $SUDO apt-get update
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends $missing
fi
