#!/usr/bin/env bash
# The 32-bit Windows build, tested under Wine: cross-compiles build-win32/,
# runs its unit tests, the end-to-end suite against opscan.exe and the
# console cases on a tmux screen. Runs headless: no display, no terminal and
# no standard input are needed.
set -euo pipefail
cd "$(dirname "$0")/../.."

bash scripts/install-deps.sh g++-mingw-w64-i686 googletest wine wine32:i386 tmux
build=build-win32
bash scripts/build-win32.sh "$build"

# A prefix of our own, inside the build folder; no Wine chatter on stderr;
# no download of the .NET and HTML engines, which console programs never use.
export WINEPREFIX=$PWD/$build/wineprefix
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
wine_boot_timeout_s=300
unit_test_timeout_s=120

# Ends the Wine server of this prefix and every Wine process it runs.
stop_wine() { wineserver -k 2>/dev/null || true; }
trap stop_wine EXIT

echo "Preparing the Wine prefix $WINEPREFIX"
if ! timeout "$wine_boot_timeout_s" wineboot -i </dev/null >"$build/wineboot.log" 2>&1; then
  echo "wineboot did not finish within ${wine_boot_timeout_s}s; see $build/wineboot.log" >&2
  exit 1
fi

echo "Win32 unit tests under Wine"
ctest --test-dir "$build" --output-on-failure --timeout "$unit_test_timeout_s" </dev/null

echo "Win32 console dialogue under Wine, read from a tmux screen"
python3 tests/win32/console_cases.py "$build/opscan.exe" "$build/key_wait_probe.exe" wine </dev/null
