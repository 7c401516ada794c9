#!/usr/bin/env bash
# One end-to-end case of the real plug-in DLL loaded by the host program under Wine.
# Environment (set by CMakeLists.txt): WINEPREFIX, WINEDEBUG, FX_MINGW_DIR, FX_HOSTRUN,
# FX_FIXTURES, FX_EXPECTED, FX_OUT.
set -uo pipefail
case_name=$1
dll=$FX_MINGW_DIR/plugin/ZQDudazurUzido.dll
out=$FX_OUT/$case_name
rm -rf "$out" && mkdir -p "$out"
fail=0
problem() { echo "FAIL: $*"; fail=1; }

# Runs host program $1 (FINALE or FINDEMO) under Wine; the rest are its options.
wine_run() {
  local program=$1; shift
  xvfb-run -a wine "$FX_MINGW_DIR/tools/finale_host/$program.EXE" --plugin "$dll" "$@" 2>"$out/wine-stderr.txt" \
    || { problem "$program.EXE exited with $?"; sed -n '1,20p' "$out/wine-stderr.txt"; }
}
native_run() { "$FX_HOSTRUN" "$@" || problem "in-process run exited with $?"; }
# The top-level item $1 of report $2, as written (two-space indent).
item() { sed -n "/^  \"$1\": /,/^  []}],\{0,1\}\$/p" "$2"; }
same_file() { cmp -s "$1" "$2" || { problem "$3"; diff "$1" "$2" | head -n 40; }; }
# The flags of the entry numbered $1 in snapshot $2 (an entry's own keys are indented by 12).
entry_flags() { awk -v n="$1" '/^            "flags": / { f = $2 } $0 ~ "^            \"number\": " n "," { gsub(/[",]/, "", f); print f; exit }' "$2"; }
# The tuplet and articulation records of the detail fixture, and its frame's tuplet record,
# are in snapshot $1 as the fixture has them.
details_kept() {
  local tuplet=030000040200000400000000000000000000112000000000000000000000
  grep -q "\"data\": \"$tuplet\"" "$1" || problem "the tuplet record of entry 7 is gone"
  grep -q '"data": "0400a1a2a3a4a5a6a7a8"' "$1" || problem "the articulation record of entry 7 is gone"
  grep -q "\"definition\": \"$tuplet\"" "$1" || problem "the frame's tuplet record of entry 7 is gone"
}
same_item() { [ "$(item "$1" "$2")" == "$(item "$1" "$3")" ] || { problem "$1 differ between $2 and $3"; diff <(item "$1" "$2") <(item "$1" "$3"); }; }

# The same scenario in-process and under Wine: the resulting documents must be the same file,
# and so must the results and alerts of the calls.
compare() {
  local program=$1 module=$2 fixture=$3; shift 3
  native_run --module "$module" --snapshot "$FX_FIXTURES/$fixture" --out "$out/native.json" --report "$out/native-report.json" "$@"
  wine_run "$program" --snapshot "$FX_FIXTURES/$fixture" --out "$out/wine.json" --report "$out/wine-report.json" "$@"
  same_file "$out/native.json" "$out/wine.json" "documents after the run differ (in-process vs Wine)"
  same_item invocations "$out/native-report.json" "$out/wine-report.json"
  same_item commands "$out/native-report.json" "$out/wine-report.json"
  grep -q '^  "missingExports": \[\]' "$out/wine-report.json" || problem "host program lacks exports"
  grep -q '^  "missingEntryPoints": \[\]' "$out/wine-report.json" || problem "plug-in lacks entry points"
  grep -q "^  \"host\": \"$module\"" "$out/wine-report.json" || problem "host is not $module"
  grep -q '^  "framesOutstanding": 0' "$out/wine-report.json" || problem "frames left loaded"
  for r in native wine; do grep -q '^  "breaches": \[\]' "$out/$r-report.json" || problem "host contract breaches ($r run)"; done
}

case $case_name in
  enumeration)
    wine_run FINALE --report "$out/report.json"
    same_file "$FX_EXPECTED/enumeration_report.json" "$out/report.json" "report differs from the expected one"
    ;;
  conceal) compare FINALE FINALE.EXE layered.json --invoke 0
    cmp -s "$FX_FIXTURES/layered.json" "$out/wine.json" && problem "concealing changed nothing" ;;
  reveal) compare FINALE FINALE.EXE layered.json --invoke 1 ;;
  conceal_reveal) compare FINALE FINALE.EXE layered.json --invoke 0 --invoke 1 ;;
  # A rest that starts a tuplet and carries an articulation: concealing keeps its records and
  # flags; revealing clears the articulation flag and keeps the records and the tuplet.
  details_conceal) compare FINALE FINALE.EXE details.json --invoke 0
    details_kept "$out/wine.json"
    [ "$(entry_flags 7 "$out/wine.json")" == 0x00280000 ] || problem "entry 7's flags after concealing: $(entry_flags 7 "$out/wine.json")" ;;
  details_reveal) compare FINALE FINALE.EXE details.json --invoke 0 --invoke 1
    details_kept "$out/wine.json"
    [ "$(entry_flags 7 "$out/wine.json")" == 0x01080000 ] || problem "entry 7's flags after revealing: $(entry_flags 7 "$out/wine.json")" ;;
  refusal)
    compare FINALE FINALE.EXE fixed_rests.json --invoke 0
    same_file "$FX_FIXTURES/fixed_rests.json" "$out/wine.json" "refused command changed the document"
    same_file "$FX_EXPECTED/refusal_invocations.txt" <(item invocations "$out/wine-report.json") \
      "refusal's result or alert differs from the expected one"
    ;;
  findemo)
    compare FINDEMO FINDEMO.EXE layered.json --invoke 0
    # The same document as the plug-in gives under FINALE.EXE in-process.
    native_run --snapshot "$FX_FIXTURES/layered.json" --out "$out/finale.json" --report /dev/null --invoke 0
    same_file "$out/finale.json" "$out/wine.json" "FINDEMO.EXE gives another document than FINALE.EXE"
    ;;
  otherhost)
    # Neither FINALE.EXE nor FINDEMO.EXE is loaded: no service is bound. Both commands run on
    # the fallbacks (no shown layer), return 1 and leave the document as it was.
    compare OTHERHOST OTHERHOST.EXE layered.json --invoke 0 --invoke 1
    same_file "$FX_FIXTURES/layered.json" "$out/wine.json" "the plug-in changed a document of a program that is not the host"
    same_file "$FX_EXPECTED/otherhost_invocations.txt" <(item invocations "$out/wine-report.json") \
      "results or alerts under another program differ from the expected ones"
    ;;
  *) echo "unknown case $case_name"; exit 2 ;;
esac
[ $fail -eq 0 ] && echo "ok: $case_name"
exit $fail
