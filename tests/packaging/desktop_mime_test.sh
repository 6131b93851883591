#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The desktop entry hands a file to zantu and declares the Intel HEX type, and
# the type the package ships is sound: well-formed, taken by
# update-mime-database without a warning, and weighed below the default so
# that it never takes *.hex from a type that has it already.
# usage: desktop_mime_test.sh DESKTOP_FILE MIME_XML
set -u
desktop=$1
xml=$2
for tool in xmllint update-mime-database; do
  command -v "$tool" >/dev/null 2>&1 || { echo "$tool is not installed: skipped"; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# The entry's own lines, exactly.
grep -qx 'Exec=zantu %f' "$desktop" || fail "Exec is not 'zantu %f': $(grep '^Exec=' "$desktop")"
grep -qx 'MimeType=text/x-ihex;' "$desktop" || fail "MimeType is not 'text/x-ihex;': $(grep '^MimeType=' "$desktop")"

# Every type the entry declares is one this file defines.
IFS=';' read -r -a declared <<<"$(sed -n 's/^MimeType=//p' "$desktop")"
for type in "${declared[@]}"; do
  [ -n "$type" ] && ! grep -q "<mime-type type=\"$type\">" "$xml" && fail "$type is declared but not defined"
done

xmllint --noout "$xml" || fail "xmllint rejects $xml"

# Shipped beside the system's own types, as the package installs it.
mkdir -p "$work/mime/packages"
cp "$xml" "$work/mime/packages/zantu.xml"
system=/usr/share/mime/packages/freedesktop.org.xml
if [ -f "$system" ]; then
  cp "$system" "$work/mime/packages/"
  # Should shared-mime-info come to define Intel HEX, the desktop entry is to name its type instead.
  grep -Eq 'pattern="\*\.(hex|ihx)"' "$system" && fail "$system now has a type for *.hex or *.ihx: use it"
fi
# In the search path, so that it has no note to print: every word is a warning.
warnings=$(XDG_DATA_HOME="$work" XDG_DATA_DIRS="$work" update-mime-database "$work/mime" 2>&1 >/dev/null)
[ -z "$warnings" ] || fail "update-mime-database: $warnings"
for pattern in hex ihx; do
  line=$(grep ":text/x-ihex:\*\.$pattern$" "$work/mime/globs2")
  weight=${line%%:*}
  [ -n "$line" ] || fail "no glob *.$pattern for text/x-ihex"
  [ -n "$line" ] && [ "$weight" -lt 50 ] || fail "*.$pattern weighs ${weight:-nothing}, not less than the default 50"
done
grep -qx 'text/x-ihex text/plain' "$work/mime/subclasses" || fail "text/x-ihex is not a kind of text/plain"
grep -q '<comment>Intel HEX program file</comment>' "$work/mime/text/x-ihex.xml" 2>/dev/null ||
  fail "text/x-ihex has no English comment"

[ $failures -eq 0 ] && echo "desktop entry and MIME type as expected"
exit $((failures > 0))
