#!/usr/bin/env bash
# Builds the two Debian packages, installs them with dpkg into a scratch root that has a copy
# of this system's package database, and uses them from there: kalvoro-cli stands alone
# without Qt and converts the sample, kalvoro needs it and brings the windows, their
# desktop entries and manual pages; the converter's desktop entry leaves DXF drawings to
# the viewer installed beside it.
set -euo pipefail
build_dir=$1
source_dir=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

cpack --config "$build_dir/CPackConfig.cmake" -B "$scratch/out" >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log" >&2; fail "cpack did not build the packages"; }
package_file() {
  local found=("$scratch/out/$1"_*.deb)
  [ -f "${found[0]}" ] || fail "no $1_*.deb written"
  echo "${found[0]}"
}
cli_deb=$(package_file kalvoro-cli)
desktop_deb=$(package_file kalvoro)
version=$(dpkg-deb -f "$cli_deb" Version)

# --- What each package holds and needs ---------------------------------------------------
[ "$(dpkg-deb -f "$desktop_deb" Version)" = "$version" ] || fail "the two packages have different versions"
cli_depends=$(dpkg-deb -f "$cli_deb" Depends)
desktop_depends=$(dpkg-deb -f "$desktop_deb" Depends)
[[ $cli_depends == *libc6* ]] || fail "kalvoro-cli's Depends does not name the C library: $cli_depends"
grep -qi 'qt' <<<"$cli_depends" && fail "kalvoro-cli depends on Qt: $cli_depends"
[[ $desktop_depends == *libqt6widgets6* ]] || fail "kalvoro's Depends does not name the Qt widgets library: $desktop_depends"
[[ ", $desktop_depends," == *", kalvoro-cli (= $version),"* ]] ||
  fail "kalvoro does not depend on kalvoro-cli (= $version): $desktop_depends"

# The files of a package, one path a line without the leading ".", folders left out.
package_files() { dpkg-deb -c "$1" | awk '$1 !~ /^d/ { sub(/^\./, "", $6); print $6 }' | sort; }
expected_cli_files="/usr/bin/kalvoro-cli
/usr/share/bash-completion/completions/kalvoro-cli
/usr/share/doc/kalvoro-cli/changelog.gz
/usr/share/doc/kalvoro-cli/copyright
/usr/share/man/man1/kalvoro-cli.1.gz"
expected_desktop_files="/usr/bin/kalvoro
/usr/bin/kalvoro-install
/usr/lib/kalvoro/Install
/usr/lib/kalvoro/Kalvoro
/usr/lib/kalvoro/Kalvoro.csy
/usr/share/applications/kalvoro-install.desktop
/usr/share/applications/kalvoro.desktop
/usr/share/doc/kalvoro/changelog.gz
/usr/share/doc/kalvoro/copyright
/usr/share/icons/hicolor/scalable/apps/kalvoro.svg
/usr/share/man/man1/kalvoro-install.1.gz
/usr/share/man/man1/kalvoro.1.gz"
[ "$(package_files "$cli_deb")" = "$expected_cli_files" ] ||
  fail "kalvoro-cli holds other files: $(package_files "$cli_deb" | tr '\n' ' ')"
[ "$(package_files "$desktop_deb")" = "$expected_desktop_files" ] ||
  fail "kalvoro holds other files: $(package_files "$desktop_deb" | tr '\n' ' ')"

# --- Installing them with dpkg into the scratch root --------------------------------------
root="$scratch/root"
admin="$scratch/dpkg"
mkdir -p "$root" "$admin/updates" "$admin/info" "$admin/triggers"
cp /var/lib/dpkg/status "$admin/status"
touch "$admin/available"
scratch_dpkg() { dpkg --admindir="$admin" --instdir="$root" --force-not-root --force-script-chrootless "$@"; }
# kalvoro alone is refused for want of kalvoro-cli; kalvoro-cli alone installs.
scratch_dpkg --install "$desktop_deb" >"$scratch/dpkg.log" 2>&1 && fail "kalvoro installed without kalvoro-cli"
grep -q 'depends on kalvoro-cli' "$scratch/dpkg.log" || { cat "$scratch/dpkg.log" >&2; fail "kalvoro was refused for another reason"; }
scratch_dpkg --purge kalvoro >/dev/null 2>&1
scratch_dpkg --install "$cli_deb" >"$scratch/dpkg.log" 2>&1 || { cat "$scratch/dpkg.log" >&2; fail "kalvoro-cli does not install alone"; }
[ ! -e "$root/usr/lib/kalvoro" ] || fail "kalvoro-cli brought the windows along"
scratch_dpkg --install "$desktop_deb" >"$scratch/dpkg.log" 2>&1 || { cat "$scratch/dpkg.log" >&2; fail "kalvoro does not install beside kalvoro-cli"; }
for package in kalvoro-cli kalvoro; do
  [ "$(dpkg-query --admindir="$admin" -W -f='${Status} ${Version}' "$package")" = "install ok installed $version" ] ||
    fail "$package is not installed at $version"
done

# --- The command-line tool -----------------------------------------------------------------
[ "$("$root/usr/bin/kalvoro-cli" --version)" = "kalvoro-cli $version" ] || fail "unexpected version line"
# Nothing it loads is a Qt library, whatever the package claims.
ldd "$root/usr/bin/kalvoro-cli" | grep -qi 'libqt' && fail "kalvoro-cli loads Qt"

# The packaged tool converts as the freshly built one does.
mkdir "$scratch/packaged" "$scratch/built"
cp "$source_dir/samples/sample.dxf" "$scratch/packaged/"
cp "$source_dir/samples/sample.dxf" "$scratch/built/"
"$root/usr/bin/kalvoro-cli" -q "$scratch/packaged/sample.dxf"
"$build_dir/bin/kalvoro-cli" -q "$scratch/built/sample.dxf"
cmp "$scratch/packaged/sample.dxf" "$scratch/built/sample.dxf" || fail "the packaged tool converts differently"
cmp -s "$scratch/packaged/sample.dxf" "$source_dir/samples/sample.dxf" && fail "the sample was not converted"
cmp "$scratch/packaged/sample.old" "$source_dir/samples/sample.dxf" || fail "the backup is not the original"

gzip -t "$root/usr/share/man/man1/kalvoro-cli.1.gz" || fail "manual page kalvoro-cli is not a gzip file"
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

# --- The windows -----------------------------------------------------------------------------
# Install copies the converter and Kalvoro.csy from its own folder, so all three sit together.
for link in kalvoro kalvoro-install; do
  target=$(readlink -f "$root/usr/bin/$link")
  [ -x "$target" ] || fail "/usr/bin/$link does not lead to a program"
  [ -f "$(dirname "$target")/Kalvoro.csy" ] || fail "Kalvoro.csy is not beside $target"
done
for page in kalvoro kalvoro-install; do
  gzip -t "$root/usr/share/man/man1/$page.1.gz" || fail "manual page $page is not a gzip file"
done
for entry in kalvoro kalvoro-install; do
  desktop-file-validate "$root/usr/share/applications/$entry.desktop" || fail "$entry.desktop is not valid"
done

"$source_dir/packaging/tests/dxf_default_opener_test.sh" "$root/usr/share/applications" ||
  fail "the installed desktop entries take DXF drawings from the viewer"
echo "packages $(basename "$cli_deb") and $(basename "$desktop_deb") install and run"
