#!/usr/bin/env bash
# Builds the .deb with cpack, unpacks it with dpkg -x and checks that the game runs from /usr:
# the export probe, the menu entry, the AppStream data, the icons and the package's dependencies.
#   test_debian_package.sh BUILD_DIR CPACK VERSION APP_ID
set -euo pipefail
build=$1 cpack=$2 version=$3 app_id=$4
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

"$cpack" --config "$build/CPackConfig.cmake" -G DEB -B "$tmp/out" >"$tmp/cpack.log" 2>&1 ||
    { cat "$tmp/cpack.log" >&2; fail "cpack -G DEB"; }
deb="$tmp/out/kelvano_${version}_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || fail "no $(basename "$deb") among: $(ls "$tmp/out")"
echo "package: $(basename "$deb"), $(du -k "$deb" | cut -f1) KiB"

# Dependencies are Debian's package names, found from the executable's libraries.
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for lib in libqt6widgets6 libqt6multimedia6 libmpg123-0 libphysfs1 libc6; do
    grep -Eq "(^|, )$lib( |,|$)" <<<"$depends" || fail "Depends lacks $lib"
done
[ "$(dpkg-deb -f "$deb" Package)" = kelvano ] || fail "package name"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "package version"

# Everything under /usr, nothing of the portable layout and no QA scripts.
dpkg-deb -c "$deb" | awk '{print $6}' >"$tmp/files"
grep -Ev '^\./(usr(/.*)?)?$' "$tmp/files" && fail "files outside /usr"
grep -E '^\./usr/bin/.' "$tmp/files" | grep -vx './usr/bin/kelvano' && fail "more than the executable in /usr/bin"
grep -E '/res/qa(/|$)' "$tmp/files" && fail "QA scripts shipped"

root="$tmp/root"
dpkg -x "$deb" "$root"
usr="$root/usr"
[ -x "$usr/bin/kelvano" ] || fail "no /usr/bin/kelvano"
[ -f "$usr/share/kelvano/modules/en-tr.pck" ] || fail "no course pack in /usr/share/kelvano/modules"

# The export probe from the installed tree: a fresh user with nothing of the build folder around.
mkdir -p "$tmp/home"
HOME="$tmp/home" XDG_DATA_HOME="$tmp/home/.local/share" "$usr/bin/kelvano" --qa-export-probe --qa-dir="$tmp/qa" ||
    { cat "$tmp/qa/export-probe.json" >&2 2>/dev/null || true; fail "export probe from /usr/bin"; }
cat "$tmp/qa/export-probe.json"; echo
grep -q '"ok":true' "$tmp/qa/export-probe.json" || fail "probe not ok"
[ "$(ls -A "$usr/bin")" = kelvano ] || fail "the game wrote beside its executable: $(ls -A "$usr/bin")"

desktop="$usr/share/applications/$app_id.desktop"
desktop-file-validate "$desktop" || fail "desktop-file-validate"
grep -qx "Icon=$app_id" "$desktop" || fail "desktop entry names another icon"
grep -qx "Exec=kelvano" "$desktop" || fail "desktop entry starts another program"
appstreamcli validate --no-net "$usr/share/metainfo/$app_id.metainfo.xml" || fail "appstreamcli validate"

for size in 16 22 24 32 48 64 128 256; do
    png="$usr/share/icons/hicolor/${size}x${size}/apps/$app_id.png"
    [ "$(identify -format '%wx%h' "$png")" = "${size}x${size}" ] || fail "icon $png is not ${size}x${size}"
done
svg="$usr/share/icons/hicolor/scalable/apps/$app_id.svg"
grep -q 'viewBox="0 0 256 256"' "$svg" && [ "$(tail -n1 "$svg")" = "</svg>" ] && [ "$(grep -c '<path ' "$svg")" -ge 10 ] ||
    fail "scalable icon $svg is not the whole drawing"
echo "package ok"
