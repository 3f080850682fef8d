#!/usr/bin/env bash
# check-windows-exe.sh EXE...: every program is a 32-bit x86 Windows program
# (PE32, Intel 80386; a 64-bit PE32+ one does not start on 32-bit Windows) that
# imports only DLLs every Windows 7 and later has, so that the exe alone is the
# installation: no libstdc++, libgcc or winpthread DLL, and no universal C
# run-time, which Windows 7 lacks without an update. No program's name may
# say "install", "setup", "update" or "patch": Windows would take it for an
# installer and ask to run it as administrator (its version strings are
# checked by version_tests). Exits 1 naming each program that is not.
set -euo pipefail
objdump=$(command -v i686-w64-mingw32-objdump || command -v objdump)
# Lower case, as the loader compares them.
system_dlls=" advapi32.dll comctl32.dll comdlg32.dll crypt32.dll gdi32.dll imm32.dll kernel32.dll \
msvcrt.dll ntdll.dll ole32.dll oleaut32.dll rpcrt4.dll shell32.dll shlwapi.dll user32.dll \
userenv.dll uxtheme.dll version.dll winmm.dll winspool.drv ws2_32.dll "
status=0
for exe in "$@"; do
  kind=$(file -b "$exe")
  if [[ "$kind" != "PE32 executable"*"Intel 80386"* ]]; then
    echo "check-windows-exe: $exe is not a 32-bit x86 Windows program: $kind" >&2
    status=1
    continue
  fi
  name=$(basename "$exe")
  if [[ "${name,,}" =~ install|setup|update|patch ]]; then
    echo "check-windows-exe: $exe: Windows would take it for an installer by its name" >&2
    status=1
  fi
  while read -r dll; do
    lower=${dll,,}
    if [[ "$system_dlls" != *" $lower "* ]]; then
      echo "check-windows-exe: $exe needs $dll, which Windows does not have" >&2
      status=1
    fi
  done < <("$objdump" -p "$exe" | sed -n 's/^[[:space:]]*DLL Name: //p')
done
((status == 0)) && echo "check-windows-exe: $# programs are 32-bit x86 and import only system DLLs"
exit $status
