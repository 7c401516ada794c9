#!/usr/bin/env bash
# One example command from MusicXML to MusicXML under Wine:
#   musicxml_case.sh NAME EXAMPLE DLLNAME COMMAND IN EXPECTED
# runs command number COMMAND of the example's DLL (built outside, outside_case.sh) on IN with
# fxhost run and compares the score written with EXPECTED byte for byte.
set -uo pipefail
name=$1 example=$2 dll=$3 command=$4 in=$5 expected=$6
out=$FX_OUT/musicxml/$name
rm -rf "$out" && mkdir -p "$out"
"$FX_FXHOST" run --plugin "$FX_OUT/outside/$example/build/$dll.dll" --command "$command" "$in" -o "$out/out.musicxml" \
  >"$out/stdout.txt" 2>"$out/stderr.txt" || { echo "FAIL: fxhost run exited with $?"; cat "$out/stderr.txt"; exit 1; }
if ! cmp -s "$expected" "$out/out.musicxml"; then
  echo "FAIL: the score written is not the expected one"
  diff "$expected" "$out/out.musicxml" | head -n 40
  exit 1
fi
echo "ok: $name"
