#!/bin/sh
# Runs a cross-built Windows executable under Wine; CMake uses this as the
# emulator, so ctest and gtest_discover_tests go through it.
#   usage: wine-run.sh WINE PROGRAM.exe [ARGS...]
wine=$1
shift
export WINEDEBUG="${WINEDEBUG:--all}"
# When wine starts a session on demand, the wineserver and the background
# processes it launches (services.exe, winedevice.exe, ...) inherit the
# caller's stdout and stderr and keep them open until the session ends a few
# seconds later. ctest, and the test discovery at build time, wait for those
# pipes to close, which costs seconds per test or makes discovery time out.
# So if no session runs yet, start one here with all streams detached; the
# first run also creates the Wine prefix if it does not exist.
wineserver=$(dirname "$(command -v "$wine")")/wineserver
[ -x "$wineserver" ] || wineserver=wineserver
if "$wineserver" -p10 </dev/null >/dev/null 2>&1; then
  "$wine" wineboot </dev/null >/dev/null 2>&1
fi
exec "$wine" "$@"
