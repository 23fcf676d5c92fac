#!/usr/bin/env bash
# Makes src/gui/install/unturned-plugin-manager.ico, the Windows program's icon, from the same SVG
# picture the Linux desktop entry installs (Qt SVG is not built for Windows, so the Windows
# program carries its icon as a resource). Run again when the SVG changes; the .ico is committed.
# Needs rsvg-convert (librsvg2-bin) and ImageMagick.
set -euo pipefail
cd "$(dirname "$(readlink -f "$0")")/../.."
svg=src/gui/install/unturned-plugin-manager.svg
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sizes=(16 20 24 32 40 48 64 256)
for size in "${sizes[@]}"; do
  rsvg-convert -w "$size" -h "$size" -o "$work/$size.png" "$svg"
done
files=()
for size in "${sizes[@]}"; do files+=("$work/$size.png"); done
convert "${files[@]}" src/gui/install/unturned-plugin-manager.ico
