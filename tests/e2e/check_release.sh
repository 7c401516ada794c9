#!/usr/bin/env bash
# The release zip (scripts/package): its own sum matches, it holds the DLL, the installation
# note, the licence and the DLL's sum, that sum matches, and the DLL has its six exports and its
# version resource.
set -uo pipefail
zip=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
here=$(cd "$(dirname "$0")" && pwd)
name=$(basename "$zip" .zip)
fail=0
problem() { echo "release: $*"; fail=1; }
(cd "$(dirname "$zip")" && sha256sum --quiet -c "$name.zip.sha256") || problem "the zip's sum does not match"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$work" && cmake -E tar xf "$zip") || problem "the zip does not unpack"
for file in ZQDudazurUzido.dll INSTALL.txt LICENSE SHA256SUMS; do
  [ -s "$work/$name/$file" ] || problem "$name/$file is missing"
done
[ "$(find "$work" -type f | wc -l)" -eq 4 ] || problem "the zip holds other files: $(cd "$work" && find . -type f)"
grep -q "MIT License" "$work/$name/LICENSE" || problem "LICENSE is not the MIT licence"
grep -q "Allow rests to float" "$work/$name/INSTALL.txt" || problem "INSTALL.txt lacks the document option"
grep -q "@VERSION@" "$work/$name/INSTALL.txt" && problem "INSTALL.txt lacks its version"
(cd "$work/$name" && sha256sum --quiet -c SHA256SUMS) || problem "the DLL's sum does not match"
"$here/check_dll.sh" "$work/$name/ZQDudazurUzido.dll" || problem "the DLL lacks its exports or its version resource"
[ $fail -eq 0 ] && echo "release: ok ($name.zip)"
exit $fail
