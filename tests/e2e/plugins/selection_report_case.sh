#!/usr/bin/env bash
# The selection report's cases: in_process (linked into the in-process runner) and wine (the DLL
# built outside against the installed package, outside_case.sh, in the host program under Wine).
# Environment from CMakeLists.txt.
set -uo pipefail
case_name=$1
fixture=$FX_FIXTURES/trio_selection.json
outside=$FX_OUT/outside
out=$FX_OUT/$case_name
fail=0
problem() { echo "FAIL: $*"; fail=1; }
# The top-level item $1 of report $2, as written (two-space indent).
item() { sed -n "/^  \"$1\": /,/^  []}],\{0,1\}\$/p" "$2"; }
same_file() { cmp -s "$1" "$2" || { problem "$3"; diff "$1" "$2" | head -n 40; }; }

# The report's command records and the invocation's alert are the expected ones, and the
# document is left as it was (the command only reads).
check_run() {
  local document=$1 report=$2
  same_file "$fixture" "$document" "the report changed the document"
  same_file "$FX_EXPECTED/commands.txt" <(item commands "$report") "command records differ from the expected ones"
  same_file "$FX_EXPECTED/invocations.txt" <(item invocations "$report") "result or alert differs from the expected one"
  grep -q '^  "framesOutstanding": 0' "$report" || problem "frames left loaded"
  grep -q '^  "breaches": \[\]' "$report" || problem "host contract breaches"
}

rm -rf "$out"
case $case_name in
  in_process)
    mkdir -p "$out"
    "$FX_HOSTRUN" --snapshot "$fixture" --out "$out/doc.json" --report "$out/report.json" --invoke 0 \
      || problem "in-process run exited with $?"
    check_run "$out/doc.json" "$out/report.json"
    ;;
  wine)
    mkdir -p "$out"
    xvfb-run -a wine "$FX_MINGW_DIR/tools/finale_host/FINALE.EXE" --plugin "$outside/selection_report/build/SelectionReport.dll" \
      --snapshot "$fixture" --out "$out/doc.json" --report "$out/report.json" --invoke 0 2>"$out/wine-stderr.txt" \
      || { problem "FINALE.EXE exited with $?"; sed -n '1,20p' "$out/wine-stderr.txt"; }
    check_run "$out/doc.json" "$out/report.json"
    same_file "$FX_EXPECTED/version_resource.txt" <(item versionResource "$out/report.json") "version resource differs from the expected one"
    grep -q '^  "missingEntryPoints": \[\]' "$out/report.json" || problem "plug-in lacks entry points"
    ;;
  *) echo "unknown case $case_name"; exit 2 ;;
esac
[ $fail -eq 0 ] && echo "ok: $case_name"
exit $fail
