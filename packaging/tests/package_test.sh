#!/usr/bin/env bash
# Builds the Debian package, unpacks it into a scratch root and uses it from there: the
# command-line tool converts the sample, the programs' links resolve, the desktop entries
# and manual pages are sound.
set -euo pipefail
build_dir=$1
source_dir=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

cpack --config "$build_dir/CPackConfig.cmake" -B "$scratch/out" >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log" >&2; fail "cpack did not build the package"; }
debs=("$scratch"/out/kalvoro_*.deb)
[ -f "${debs[0]}" ] || fail "no kalvoro_*.deb written"
deb=${debs[0]}
root="$scratch/root"
dpkg-deb -x "$deb" "$root"

depends=$(dpkg-deb -f "$deb" Depends)
[[ $depends == *libqt6widgets6* ]] || fail "Depends does not name the Qt widgets library: $depends"

version=$("$root/usr/bin/kalvoro-cli" --version)
[ "$version" = "kalvoro-cli $(dpkg-deb -f "$deb" Version)" ] || fail "unexpected version line: $version"

# The packaged tool converts as the freshly built one does.
mkdir "$scratch/packaged" "$scratch/built"
cp "$source_dir/samples/sample.dxf" "$scratch/packaged/"
cp "$source_dir/samples/sample.dxf" "$scratch/built/"
"$root/usr/bin/kalvoro-cli" -q "$scratch/packaged/sample.dxf"
"$build_dir/bin/kalvoro-cli" -q "$scratch/built/sample.dxf"
cmp "$scratch/packaged/sample.dxf" "$scratch/built/sample.dxf" || fail "the packaged tool converts differently"
cmp -s "$scratch/packaged/sample.dxf" "$source_dir/samples/sample.dxf" && fail "the sample was not converted"
cmp "$scratch/packaged/sample.old" "$source_dir/samples/sample.dxf" || fail "the backup is not the original"

# Install copies the converter and Kalvoro.csy from its own folder, so all three sit together.
for link in kalvoro kalvoro-install; do
  target=$(readlink -f "$root/usr/bin/$link")
  [ -x "$target" ] || fail "/usr/bin/$link does not lead to a program"
  [ -f "$(dirname "$target")/Kalvoro.csy" ] || fail "Kalvoro.csy is not beside $target"
done

for entry in kalvoro kalvoro-install; do
  desktop-file-validate "$root/usr/share/applications/$entry.desktop" || fail "$entry.desktop is not valid"
done
grep -qx 'MimeType=image/vnd.dxf;' "$root/usr/share/applications/kalvoro.desktop" ||
  fail "kalvoro.desktop does not offer to open DXF drawings"
[ -f "$root/usr/share/icons/hicolor/scalable/apps/kalvoro.svg" ] || fail "no icon"

for page in kalvoro-cli kalvoro kalvoro-install; do
  gzip -t "$root/usr/share/man/man1/$page.1.gz" || fail "manual page $page is not a gzip file"
done
zcat "$root/usr/share/man/man1/kalvoro-cli.1.gz" | grep -qF 'files\-from' || fail "the manual page misses --files-from"

# What bash offers after the words given, through the packaged completion.
complete_words() {
  bash -c 'source /usr/share/bash-completion/bash_completion; source "$1"; shift
           COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}
           _kalvoro_cli 2>/dev/null; echo "${COMPREPLY[*]}"' _ \
    "$root/usr/share/bash-completion/completions/kalvoro-cli" kalvoro-cli "$@"
}
[ "$(complete_words -c '')" = "852:1250 1250:852 lw wl off" ] || fail "completion of -c: $(complete_words -c '')"
[ "$(complete_words -k aut)" = "autocad:spirit" ] || fail "completion of -k aut: $(complete_words -k aut)"
[ "$(complete_words --colo)" = "--colors= --colours=" ] || fail "completion of --colo: $(complete_words --colo)"
# Every long option that --help lists is in the manual page and offered by the completion.
manual=$(zcat "$root/usr/share/man/man1/kalvoro-cli.1.gz")
offered=" $(complete_words --) "
for option in $("$root/usr/bin/kalvoro-cli" --help | grep -oE -- '--[a-z0-9-]+' | sort -u); do
  grep -qF -- "${option//-/\\-}" <<<"$manual" || fail "the manual page misses $option"
  [[ $offered == *" $option "* || $offered == *" $option= "* ]] || fail "the completion does not offer $option"
done
echo "package $(basename "$deb") installs and runs"
