#!/usr/bin/env bash
# fxhost run end to end: the rest-commands DLL run on MusicXML scores in the host program under
# Wine must write what the same commands write in-process (fxhost conceal and reveal); and the
# snapshot that fxhost convert writes goes through the host program and back into a score.
# Environment (set by CMakeLists.txt): WINEPREFIX, WINEDEBUG, FX_MINGW_DIR, FX_FXHOST,
# FX_SCORES (the cli fixtures), FX_OUT.
set -uo pipefail
dll=$FX_MINGW_DIR/plugin/ZQDudazurUzido.dll
out=$FX_OUT/fxhost_run
rm -rf "$out" && mkdir -p "$out/many"
fail=0
problem() { echo "FAIL: $*"; fail=1; }
same_file() { cmp -s "$1" "$2" || { problem "$3"; diff "$1" "$2" | head -n 40; }; }
score=$FX_SCORES/voices.musicxml

# A command by name and by index, against the in-process run of the same command.
"$FX_FXHOST" conceal "$score" -o "$out/conceal.musicxml" --measures 1-2 >/dev/null || problem "conceal failed"
"$FX_FXHOST" run --plugin "$dll" --command "Dudazur Uzido" "$score" -o "$out/run-conceal.musicxml" --measures 1-2 \
  || problem "run by name exited with $?"
same_file "$out/conceal.musicxml" "$out/run-conceal.musicxml" "run by name differs from conceal"
cmp -s "$score" "$out/run-conceal.musicxml" && problem "run by name changed nothing"
"$FX_FXHOST" reveal "$out/conceal.musicxml" -o "$out/reveal.musicxml" >/dev/null || problem "reveal failed"
"$FX_FXHOST" run --plugin "$dll" --command 1 "$out/conceal.musicxml" -o "$out/run-reveal.musicxml" \
  || problem "run by index exited with $?"
same_file "$out/reveal.musicxml" "$out/run-reveal.musicxml" "run by index differs from reveal"

# Several scores into a folder, each under its own name.
"$FX_FXHOST" run --plugin "$dll" --command 0 "$score" "$FX_SCORES/trio.musicxml" -o "$out/many" >/dev/null \
  || problem "run over two scores exited with $?"
"$FX_FXHOST" conceal "$FX_SCORES/trio.musicxml" -o "$out/trio.musicxml" >/dev/null
same_file "$out/trio.musicxml" "$out/many/trio.musicxml" "trio.musicxml of the folder run differs from conceal"

# A name the plug-in does not list, and no host program: clear errors, nothing written.
msg=$("$FX_FXHOST" run --plugin "$dll" --command "Nothing" "$score" -o "$out/none.musicxml" 2>&1)
[ $? -eq 2 ] || problem "an unknown command name did not exit with 2"
grep -q 'no command of that name; the plug-in lists 0 "ZQ Dudazur Uzido"' <<<"$msg" || problem "unknown name: $msg"
msg=$(FXHOST_HOST_PROGRAM=$out/missing.exe "$FX_FXHOST" run --plugin "$dll" --command 0 "$score" -o "$out/none.musicxml" 2>&1)
grep -q "FXHOST_HOST_PROGRAM names no file" <<<"$msg" || problem "missing host program: $msg"
msg=$(PATH=/nonexistent "$FX_FXHOST" run --plugin "$dll" --command 0 "$score" -o "$out/none.musicxml" 2>&1)
grep -q "Wine (wine) is not installed.*scripts/bootstrap" <<<"$msg" || problem "missing Wine: $msg"
[ -e "$out/none.musicxml" ] && problem "a failed run wrote its output"

# A snapshot from fxhost convert through the host program, and back into a score.
"$FX_FXHOST" convert "$score" -o "$out/score.json" >/dev/null || problem "convert to a snapshot failed"
xvfb-run -a wine "$FX_MINGW_DIR/tools/finale_host/FINALE.EXE" --plugin "$dll" --snapshot "$out/score.json" \
  --invoke 0 --out "$out/after.json" --report "$out/report.json" 2>"$out/wine-stderr.txt" \
  || { problem "FINALE.EXE refused the snapshot of convert"; head -n 5 "$out/wine-stderr.txt"; }
grep -q '"sourceScore"' "$out/after.json" || problem "the host program dropped the source score"
"$FX_FXHOST" convert "$out/after.json" -o "$out/after.musicxml" >/dev/null || problem "convert back failed"
"$FX_FXHOST" conceal "$score" -o "$out/conceal-all.musicxml" >/dev/null
same_file "$out/conceal-all.musicxml" "$out/after.musicxml" "the round trip differs from conceal"
"$FX_FXHOST" inspect "$out/after.json" >"$out/inspect.json" || problem "inspect of the snapshot failed"

exit $fail
