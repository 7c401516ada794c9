#!/usr/bin/env bash
# The example plug-ins against the installed package, outside this tree:
#   outside_case.sh install
#       installs the mingw build and (when FX_NATIVE_DIR is set) the native build into one clean
#       prefix, and checks that nothing installed names the source or build trees;
#   outside_case.sh build EXAMPLE DLLNAME "FILE DESCRIPTION"
#       copies examples/plugins/EXAMPLE and, against that prefix alone, builds its DLL with the
#       cross toolchain file (exports and version resource checked) and, with the native one, its
#       in-process tests, which it runs (they read MusicXML and compare with the expected score).
# Environment from CMakeLists.txt.
set -uo pipefail
outside=$FX_OUT/outside
prefix=$outside/prefix
fail=0
problem() { echo "FAIL: $*"; fail=1; }
# Folders of the source tree and the builds that nothing outside may name (the outside folders
# themselves lie inside a build folder).
tree=()
for folder in abi hostcall framework plugin host platform testing tools cmake examples resources; do
  tree+=(-e "$FX_SOURCE_DIR/$folder")
done
tree+=(-e "$FX_MINGW_DIR")
[ -z "${FX_NATIVE_DIR:-}" ] || tree+=(-e "$FX_NATIVE_DIR/include-roots" -e "$FX_NATIVE_DIR/host" -e "$FX_NATIVE_DIR/framework")

case $1 in
  install)
    rm -rf "$outside" && mkdir -p "$outside"
    cmake --install "$FX_MINGW_DIR" --prefix "$prefix" >"$outside/install.log" || { problem "install failed"; cat "$outside/install.log"; }
    if [ -n "${FX_NATIVE_DIR:-}" ]; then
      cmake --install "$FX_NATIVE_DIR" --prefix "$prefix" >>"$outside/install.log" ||
        { problem "native install failed"; cat "$outside/install.log"; }
      for file in lib/cmake/FxFramework/FxFrameworkNativeTargets.cmake lib/native/libfxhost.a \
                  include/fxframework/testing/host_test.h bin/fxhost; do
        [ -e "$prefix/$file" ] || problem "the native install lacks $file"
      done
    fi
    [ -e "$prefix/bin/FINALE.EXE" ] || problem "the install lacks the host program bin/FINALE.EXE"
    leaks=$(grep -rlIF "${tree[@]}" "$prefix")
    [ -z "$leaks" ] || problem "installed files name the source or build tree: $leaks"
    ;;
  build)
    example=$2 dll=$3 description=$4
    work=$outside/$example
    rm -rf "$work" && mkdir -p "$work"
    cp -r "$FX_SOURCE_DIR/examples/plugins/$example" "$work/src"
    toolchains=$prefix/lib/cmake/FxFramework
    if cmake -S "$work/src" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
         -DCMAKE_TOOLCHAIN_FILE="$toolchains/i686-w64-mingw32.cmake" -DCMAKE_PREFIX_PATH="$prefix" \
         >"$work/configure.log" 2>&1; then
      cmake --build "$work/build" >"$work/build.log" 2>&1 || { problem "build failed"; tail -n 30 "$work/build.log"; }
    else
      problem "configure failed"; tail -n 30 "$work/configure.log"
    fi
    grep -qF "${tree[@]}" "$work/build/build.ninja" "$work/build/CMakeCache.txt" 2>/dev/null &&
      problem "the outside build reaches into the source tree"
    "$FX_CHECK_DLL" "$work/build/$dll.dll" "$description" || problem "the DLL lacks its exports or version resource"
    if [ -n "${FX_NATIVE_DIR:-}" ]; then
      tests=$work/build-tests
      if cmake -S "$work/src" -B "$tests" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
           -DCMAKE_TOOLCHAIN_FILE="$toolchains/linux-m32.cmake" -DCMAKE_PREFIX_PATH="$prefix" \
           >"$work/configure-tests.log" 2>&1; then
        if cmake --build "$tests" >"$work/build-tests.log" 2>&1; then
          (cd "$tests" && ctest --output-on-failure >"$work/ctest.log" 2>&1) || { problem "the in-process tests failed"; tail -n 40 "$work/ctest.log"; }
          grep -q "100% tests passed, 0 tests failed out of [1-9]" "$work/ctest.log" || problem "no in-process test ran"
        else
          problem "the tests' build failed"; tail -n 30 "$work/build-tests.log"
        fi
      else
        problem "the tests' configure failed"; tail -n 30 "$work/configure-tests.log"
      fi
      grep -qF "${tree[@]}" "$tests/build.ninja" 2>/dev/null && problem "the outside tests' build reaches into the source tree"
    fi
    ;;
  *) echo "unknown case $1"; exit 2 ;;
esac
[ $fail -eq 0 ] && echo "ok: $*"
exit $fail
