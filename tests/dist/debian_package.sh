#!/bin/bash
# Builds the .deb from the build folder with CPack, lists its contents and
# checks that the program, its library, the desktop entry, the icons and
# the metainfo are in it and that the dependencies were computed.
#   debian_package.sh BUILD_DIR
set -euo pipefail
build=$1
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

cpack --config "$build/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1 || {
    cat "$out/cpack.log" >&2
    exit 1
}
deb=$(ls "$out"/*.deb)
echo "package: $(basename "$deb")"
dpkg-deb -c "$deb" | tee "$out/contents"
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"

missing=0
for path in ./usr/bin/quaymover /quaymover/libapp.so ./usr/share/applications/com.vorl.quaymover.desktop \
    ./usr/share/metainfo/com.vorl.quaymover.metainfo.xml \
    ./usr/share/icons/hicolor/scalable/apps/com.vorl.quaymover.svg \
    ./usr/share/icons/hicolor/48x48/apps/com.vorl.quaymover.png \
    ./usr/share/icons/hicolor/256x256/apps/com.vorl.quaymover.png \
    ./usr/share/man/man1/quaymover.1 ./usr/share/bash-completion/completions/quaymover \
    ./usr/share/zsh/vendor-completions/_quaymover ./usr/share/fish/vendor_completions.d/quaymover.fish \
    ./usr/share/applications/com.vorl.quaymover.sendto.desktop; do
    if ! grep -q -- "$path\$" "$out/contents"; then
        echo "missing from the package: $path" >&2
        missing=1
    fi
done
# Computed by dpkg-shlibdeps from the binaries, plus the plugin packages
# named by hand.
for dependency in libqt6widgets6 libqt6svg6 libmicrohttpd12 libcurl4 qt6-image-formats-plugins libqt6sql6-sqlite; do
    if ! grep -q "$dependency" <<<"$depends"; then
        echo "missing dependency: $dependency" >&2
        missing=1
    fi
done
exit $missing
