#!/usr/bin/env bash
# The example plug-in's cases: in_process (linked into the in-process runner), outside (built
# against a clean install of the package from a copy of its folder) and wine (that DLL in the
# host program under Wine). Environment from CMakeLists.txt.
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
  outside)
    rm -rf "$outside" && mkdir -p "$outside"
    prefix=$outside/prefix
    cmake --install "$FX_MINGW_DIR" --prefix "$prefix" >"$outside/install.log" || { problem "install failed"; cat "$outside/install.log"; }
    # Nothing installed, and nothing of the outside build, may lead back into the source tree or
    # the mingw build (the test's own folders lie inside the source tree's build folder).
    tree=()
    for folder in abi hostcall framework plugin cmake examples resources; do tree+=(-e "$FX_SOURCE_DIR/$folder"); done
    tree+=(-e "$FX_MINGW_DIR")
    leaks=$(grep -rlIF "${tree[@]}" "$prefix")
    [ -z "$leaks" ] || problem "installed files name the source or build tree: $leaks"
    cp -r "$FX_EXAMPLE_DIR" "$outside/src"
    if cmake -S "$outside/src" -B "$outside/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
         -DCMAKE_TOOLCHAIN_FILE="$prefix/lib/cmake/FxFramework/i686-w64-mingw32.cmake" \
         -DCMAKE_PREFIX_PATH="$prefix" >"$outside/configure.log" 2>&1; then
      cmake --build "$outside/build" >"$outside/build.log" 2>&1 || { problem "build failed"; tail -n 30 "$outside/build.log"; }
    else
      problem "configure failed"; tail -n 30 "$outside/configure.log"
    fi
    grep -qF "${tree[@]}" "$outside/build/build.ninja" "$outside/build/CMakeCache.txt" 2>/dev/null &&
      problem "the outside build reaches into the source tree"
    "$FX_CHECK_DLL" "$outside/build/SelectionReport.dll" "ZQ Selection Report plug-in" || problem "the DLL lacks its exports or version resource"
    ;;
  wine)
    mkdir -p "$out"
    xvfb-run -a wine "$FX_MINGW_DIR/tools/finale_host/FINALE.EXE" --plugin "$outside/build/SelectionReport.dll" \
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
