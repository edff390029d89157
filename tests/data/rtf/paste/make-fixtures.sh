#!/usr/bin/env bash
# Regenerates the RTF that LibreOffice Writer writes for the texts in src/, pasted by the
# rich-text command run: a table with merged cells, lists, footnotes, links, tabs, a picture
# and a page break. Needs the Debian package libreoffice-writer-nogui.
set -euo pipefail
cd "$(dirname "$0")"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
HOME="$tmp" soffice --headless --convert-to rtf --outdir "$tmp" src/*.fodt >/dev/null 2>&1
for f in "$tmp"/*.rtf; do cp "$f" "lo-$(basename "$f")"; done
