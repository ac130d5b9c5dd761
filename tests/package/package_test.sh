#!/usr/bin/env bash
# Builds the Debian package from this build tree, unpacks it into a temporary root
# and starts the installed program offscreen against the private local backend: it
# must reach the sign-in screen with text and icons drawn from its own fonts.
#   package_test.sh <source dir> <build dir>
set -euo pipefail
src="$1"; build="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

rm -rf "$build/package"
(cd "$build" && cpack -G DEB >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; exit 1; }
deb="$(ls "$build"/package/nortavale_*.deb)"
echo "package: $(basename "$deb") ($(du -k "$deb" | cut -f1) KiB)"

# Qt comes from Debian, found by dpkg-shlibdeps; nothing of Qt is bundled.
depends="$(dpkg-deb -f "$deb" Depends)"
echo "depends: $depends"
for lib in libqt6widgets6 libqt6network6 libqt6websockets6; do
  grep -q "$lib" <<<"$depends" || { echo "missing dependency $lib" >&2; exit 1; }
done
if dpkg-deb -c "$deb" | grep -q 'libQt6'; then
  echo "the package bundles Qt libraries" >&2; exit 1
fi

root="$work/root"
dpkg-deb -x "$deb" "$root"
for f in usr/bin/nortavale usr/share/nortavale/.env usr/share/applications/nortavale.desktop \
         usr/share/icons/hicolor/scalable/apps/nortavale.svg; do
  [ -e "$root/$f" ] || { echo "missing in package: $f" >&2; exit 1; }
done
grep -q 'x-scheme-handler/nortavale' "$root/usr/share/applications/nortavale.desktop"

# The installed program against the test backend (address and public key only),
# with a home of its own so that no stored session or setting is used.
install -m 600 "$NV_LOCAL_DIR/app.env" "$root/usr/share/nortavale/.env"
mkdir -p "$work/home"
out="$(HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share" \
  QT_QPA_PLATFORM=offscreen \
  timeout 60 "$root/usr/bin/nortavale" --smoke-check="$work/first.png" 2>&1)" || {
  echo "$out" >&2; exit 1; }
echo "$out" | grep 'smoke-check:'
grep -q 'smoke-check: loginScreen shown; text font Inter (from resources); icon font Material Icons (from resources)$' <<<"$out"
[ -s "$work/first.png" ]

if command -v lintian >/dev/null 2>&1; then
  lintian --fail-on error "$deb"
else
  echo "lintian is not installed: skipped"
fi
