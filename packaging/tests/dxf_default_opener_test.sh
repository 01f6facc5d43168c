#!/usr/bin/env bash
# Puts Kalvoro's desktop entries from the folder given beside the desktop entry of an
# installed DXF viewer (LibreCAD) in a scratch data folder, builds the MIME cache there as
# the system does on installation, and checks that the viewer stays the default opener of
# DXF drawings: the converter rewrites the drawing it is given, so it must never be what a
# double click on a drawing starts.
set -euo pipefail
entries=$1
viewer_entry=${KALVORO_DXF_VIEWER_ENTRY:-/usr/share/applications/librecad.desktop}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

[ -f "$viewer_entry" ] || fail "no DXF viewer's desktop entry at $viewer_entry (scripts/install-deps test installs LibreCAD)"
grep -q '^MimeType=.*image/vnd\.dxf;' "$viewer_entry" || fail "$viewer_entry does not open DXF drawings"

applications="$scratch/data/applications"
mkdir -p "$applications" "$scratch/home" "$scratch/config"
cp "$entries"/kalvoro*.desktop "$viewer_entry" "$applications/"
update-desktop-database "$applications"

# No desktop session and no settings of the user's or the machine's, so that xdg-mime
# decides from the desktop entries alone.
default=$(env -i PATH="$PATH" HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/config" XDG_CONFIG_DIRS="$scratch/config" \
  XDG_DATA_HOME="$scratch/home" XDG_DATA_DIRS="$scratch/data" xdg-mime query default image/vnd.dxf)
echo "xdg-mime query default image/vnd.dxf: $default"
[ "$default" = "$(basename "$viewer_entry")" ] || fail "DXF drawings open with $default instead of the viewer"
