#!/usr/bin/env bash
# One case of fxhost validate under Wine: rest_commands and the examples must be clean;
# broken (tests/e2e/plugins/broken/) must have each of its faults reported, and the run must be
# over in bounded time. Environment from CMakeLists.txt.
set -uo pipefail
case_name=$1
out=$FX_OUT/$case_name
rm -rf "$out" && mkdir -p "$out"
fail=0
problem() { echo "FAIL: $*"; fail=1; }
validate() {
  local start=$SECONDS
  "$FX_FXHOST" validate "$@" --json "$out/validate.json" >"$out/table.txt" 2>"$out/stderr.txt"
  code=$?
  took=$((SECONDS - start))
  cat "$out/table.txt" "$out/stderr.txt"
}
clean() {
  [ "$code" -eq 0 ] || problem "validate exited with $code"
  grep -q '^  "clean": true' "$out/validate.json" || problem "the JSON report is not clean"
  grep -q '^nothing found$' "$out/table.txt" || problem "the table reports findings"
}
# The finding of kind $1 for command $2 holds the text $3.
finding() {
  grep -A8 "\"kind\": \"$1\"" "$out/validate.json" | grep -q "\"text\": \".*$3" ||
    problem "no $1 finding with \"$3\""
  grep -qE "^  $1: command $2 " "$out/table.txt" || problem "the table lacks the $1 of command $2"
}

case $case_name in
  in_process)
    # The host program's cases, in-process: each starts afresh, a failing service is counted.
    fixture=$FX_SOURCE_DIR/tests/e2e/wine/fixtures/layered.json
    start=$SECONDS
    # Concealing twice changes the document twice only when the second starts afresh.
    "$FX_HOSTRUN" --snapshot "$fixture" --report "$out/report.json" --case 0 --case 0 ||
      problem "fxhostrun exited with $?"
    [ "$(grep -c '^      "changed": true' "$out/report.json")" -eq 2 ] || problem "each case must start from the snapshot"
    [ "$(grep -c '^        "FX_LoadTGF": 18' "$out/report.json")" -eq 2 ] || problem "the cases lack their calls"
    "$FX_HOSTRUN" --snapshot "$fixture" --report "$out/failing.json" --case 0:FX_LoadTGF:1 ||
      problem "fxhostrun exited with $?"
    grep -q '^      "fail": "FX_LoadTGF:1"' "$out/failing.json" || problem "the failing service is not in the report"
    grep -q '^      "failReached": true' "$out/failing.json" || problem "the failing call was not reached"
    grep -q '^      "calls"' "$out/failing.json" && problem "a failing case lists calls"
    took=$((SECONDS - start))
    "$FX_HOSTRUN" --snapshot "$fixture" --case 0:FX_NoSuchService:1 2>"$out/unknown.txt"
    [ $? -eq 2 ] && grep -q 'the host has no service FX_NoSuchService' "$out/unknown.txt" ||
      problem "an unknown service is not refused"
    ;;
  rest_commands)
    validate "$FX_MINGW_DIR/plugin/ZQDudazurUzido.dll" "$FX_SCORES/voices.musicxml"
    clean
    grep -q 'voices.musicxml  *hidden layers' "$out/table.txt" || problem "the given score was not run"
    ;;
  selection_report)
    validate "$FX_OUTSIDE/selection_report/build/SelectionReport.dll" --faults 4
    clean
    ;;
  octave)
    # With the installed fxhost when the package carries it (not in a checked build): it finds
    # the installed host program and example by itself.
    prefix=$FX_OUTSIDE/prefix
    [ -x "$prefix/bin/fxhost" ] && FX_FXHOST=$prefix/bin/fxhost
    validate "$FX_OUTSIDE/octave/build/Octave.dll" "$FX_SCORES/pitches.musicxml"
    clean
    if [ "$FX_FXHOST" = "$prefix/bin/fxhost" ]; then
      grep -qxF "  host program $prefix/bin/FINALE.EXE" "$out/table.txt" || problem "not the installed host program"
      grep -qxF "  example $prefix/share/fxframework/trio.musicxml" "$out/table.txt" || problem "not the installed example"
    fi
    ;;
  not_a_dll)
    echo "not a DLL" >"$out/text.dll"
    validate "$out/text.dll"
    [ "$code" -eq 1 ] || problem "validate exited with $code, not 1"
    grep -q '^  entry-point: the DLL was not loaded: LoadLibraryA failed for .*text.dll' "$out/table.txt" ||
      problem "the load failure is not reported"
    ;;
  broken)
    validate "$FX_MINGW_DIR/tests/e2e/plugins/broken/FxBrokenPlugin.dll" --faults 2 --timeout 5
    [ "$code" -eq 1 ] || problem "validate exited with $code, not 1"
    finding exception 0 'The command \\"Broken Throws\\" stopped with an error: the broken plug-in throws on purpose'
    finding exception 1 'The command \\"Broken No Function\\" has no function to run'
    finding crash 2 'crash 0xC0000005 at 0x[0-9A-F]* in FxBrokenPlugin.dll (offset 0x'
    finding frames 3 '1 frame loaded and not freed'
    finding breach 4 'version=7F000000): records of tag 534F4D53 with 26 bytes are exchanged under version 0F000200'
    finding edit 5 'edit \\"Broken edit\\" left open'
    finding changed-after-failure 6 'left changed after the command reported failure'
    finding timeout 7 'the command ran past its limit of 5 s'
    # Every command ran on every selection, also the ones after a crash.
    [ "$(grep -c '^  trio.musicxml ' "$out/table.txt")" -eq 40 ] || problem "not every command ran on every selection"
    [ "$took" -lt 240 ] || problem "the run took $took s"
    ;;
  *) echo "unknown case $case_name"; exit 2 ;;
esac
[ $fail -eq 0 ] && echo "ok: $case_name ($took s)"
exit $fail
