#!/usr/bin/env bash
# package.sh BUILD PREFIX ZIP: the Windows zip. Both programs from the release build BUILD, the
# DLLs they load, found by reading the import tables (objdump -p) of the programs and of the Qt
# plugins they load, recursively over PREFIX/bin (what is not there is the system's own), Qt's
# Chinese catalogue and the README. Everything stripped, nothing else. (Apart from tools/windows/,
# whose files key the dependency prefix.)
set -euo pipefail
build=$1 prefix=$2 zip=$(readlink -f "$3")
here=$(dirname "$(readlink -f "$0")")
objdump=x86_64-w64-mingw32-objdump strip=x86_64-w64-mingw32-strip
name=$(basename "$zip" .zip)
# Staged in a folder of this run's own: several runs of one build may package at once (the tests).
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
stage=$work/$name
rm -f "$zip"
mkdir -p "$stage"

programs=("$build/src/gui/unturned-plugin-manager.exe" "$build/src/cli/unturned-plugin-manager-cli.exe")
# The Qt plugins the window program loads: the Windows platform, the Windows style, and the .ico
# reader its window icon needs. Each keeps its folder, where Qt looks beside the executable.
plugins=(platforms/qwindows.dll styles/qwindowsvistastyle.dll imageformats/qico.dll)

queue=()
for p in "${programs[@]}"; do cp "$p" "$stage/"; queue+=("$stage/$(basename "$p")"); done
for p in "${plugins[@]}"; do
  mkdir -p "$stage/$(dirname "$p")"
  cp "$prefix/plugins/$p" "$stage/$p"
  queue+=("$stage/$p")
done

# The DLL named in an import table, in PREFIX/bin whatever its case (the import tables and the
# file names need not agree on it); nothing for a system DLL.
find_dll() { find "$prefix/bin" -maxdepth 1 -iname "$1" -print -quit; }
while [ ${#queue[@]} -gt 0 ]; do
  file=${queue[0]}; queue=("${queue[@]:1}")
  while read -r dll; do
    [ -e "$stage/$dll" ] && continue
    found=$(find_dll "$dll")
    [ -n "$found" ] || continue
    cp "$found" "$stage/$dll"
    queue+=("$stage/$dll")
  done < <("$objdump" -p "$file" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr -d '\r')
done

find "$stage" -iname '*.exe' -o -iname '*.dll' | while read -r f; do "$strip" --strip-unneeded "$f"; done
cp "${UPM_QT_TRANSLATIONS:-/usr/share/qt6/translations}/qtbase_zh_CN.qm" "$stage/"
# CR LF and a byte order mark: Notepad shows it as it is written.
{ printf '\xef\xbb\xbf'; sed 's/$/\r/' "$here/README.txt"; } > "$stage/README.txt"

# Fixed times and order, so the same build gives the same zip.
find "$stage" -exec touch -h -d '2000-01-01 00:00:00' {} +
(cd "$work" && find "$name" | LC_ALL=C sort | zip -q -X -9 "$zip" -@)
echo "$zip"
