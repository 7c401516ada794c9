#!/usr/bin/env bash
# A plug-in DLL exports its six entry points undecorated and carries a version resource with
# the file description $2 (the rest-commands DLL's when it is not given).
set -euo pipefail
dll=$1
description=${2:-ZQ Dudazur Uzido plug-in for Finale(R)}
dump=$(i686-w64-mingw32-objdump -p "$dll")
names=$(echo "$dump" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | grep -o 'FinaleExtension[A-Za-z@0-9]*' || true)
fail=0
for n in FinaleExtensionVersion FinaleExtensionInit FinaleExtensionEnumerate FinaleExtensionGetMenuStatus \
         FinaleExtensionTerminate FinaleExtensionInvoke; do
  if ! echo "$names" | grep -qx "$n"; then
    echo "missing undecorated export: $n"; fail=1
  fi
done
if echo "$names" | grep -q '@'; then echo "decorated export found:"; echo "$names" | grep '@'; fail=1; fi
if ! i686-w64-mingw32-objdump -h "$dll" | grep -q '\.rsrc'; then echo "no resource section"; fail=1; fi
if ! i686-w64-mingw32-strings -el "$dll" | grep -qx 'VS_VERSION_INFO'; then echo "no version resource"; fail=1; fi
if ! i686-w64-mingw32-strings -el "$dll" | grep -qxF "$description"; then
  echo "version resource lacks its file description"; fail=1
fi
exit $fail
