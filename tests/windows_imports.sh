#!/bin/sh
# windows_imports.sh OBJDUMP WINE_DLLS PROGRAM.exe...: fails unless every DLL
# that each program imports is one of Windows' own, as Wine provides them
# (the folder WINE_DLLS holds Wine's builds of those). The programs are
# linked statically: the C++ runtime, the thread library and the libraries
# for .xlsx files are inside them, and no DLL is needed beside them.
objdump=$1 dlls=$2
shift 2
[ -f "$dlls/kernel32.dll" ] || {
  echo "no Windows DLLs of Wine in $dlls"
  exit 1
}
status=0
for program in "$@"; do
  imports=$("$objdump" -p "$program" | sed -n 's/^[[:space:]]*DLL Name: //p') || exit 1
  [ -n "$imports" ] || {
    echo "$program: $objdump lists no imported DLL"
    status=1
  }
  for dll in $imports; do
    lower=$(printf '%s' "$dll" | tr '[:upper:]' '[:lower:]')
    if [ ! -f "$dlls/$lower" ]; then
      echo "$program imports $dll, which Windows does not provide"
      status=1
    fi
  done
done
exit $status
