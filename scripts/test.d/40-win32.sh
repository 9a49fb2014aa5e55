#!/usr/bin/env bash
# The 32-bit Windows build, tested under Wine: cross-compiles build-win32/,
# runs its unit tests, the end-to-end suite against opscan.exe, the
# console cases on a tmux screen and the bytes of redirected output. Runs
# headless: no display, no terminal and no standard input are needed. About 1.5 minutes once the packages are in.
set -euo pipefail
cd "$(dirname "$0")/../.."

bash scripts/install-deps.sh g++-mingw-w64-i686 googletest wine wine32:i386 tmux prometheus
build=build-win32
bash scripts/build-win32.sh "$build"

# The local chat network is a program of this machine, built on its own.
host_build=build-win32-host
if [ ! -f "$host_build/CMakeCache.txt" ]; then
  cmake -S . -B "$host_build" -DOPSCAN_TESTS=OFF >/dev/null
fi
cmake --build "$host_build" --target chatnet -j "$(nproc)" >/dev/null

# A prefix of our own, inside the build folder; no Wine chatter on stderr;
# no download of the .NET and HTML engines, which console programs never use.
export WINEPREFIX=$PWD/$build/wineprefix
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
wine_boot_timeout_s=300
unit_test_timeout_s=120

# One Wine server for the whole step, so that the many short runs never meet
# a server on its way out; at the end it is told to stop with every Wine
# process of this prefix, and then waited for by its pid.
wineserver_pid=
stop_wine() {
  [ -n "$wineserver_pid" ] || return 0
  wineserver -k 2>/dev/null || true
  kill "$wineserver_pid" 2>/dev/null || true
  wait "$wineserver_pid" 2>/dev/null || true
}
trap stop_wine EXIT
wineserver -f -p </dev/null >/dev/null 2>&1 &
wineserver_pid=$!

echo "Preparing the Wine prefix $WINEPREFIX"
if ! timeout "$wine_boot_timeout_s" wineboot -i </dev/null >"$build/wineboot.log" 2>&1; then
  echo "wineboot did not finish within ${wine_boot_timeout_s}s; see $build/wineboot.log" >&2
  exit 1
fi

echo "Win32 unit tests under Wine"
# A Wine process now and then dies at exit after its test has passed (about
# one run in twenty on two busy cores, never the same test); a second try
# tells that from a test that fails.
ctest --test-dir "$build" --output-on-failure --timeout "$unit_test_timeout_s" --repeat until-pass:2 </dev/null

# The end-to-end modules that run the program with its output redirected;
# the *_tty ones drive a Unix terminal byte for byte, which Wine's console is
# not: test_console_wine covers that dialogue on a console screen instead.
modules=()
for path in tests/e2e/test_*.py; do
  module=$(basename "$path" .py)
  case "$module" in
    *_tty) echo "left out under Wine: $module (a Unix terminal's bytes and modes)" ;;
    test_chatnet) ;;  # the chat network on its own: no binary under test
    *) modules+=("$module") ;;
  esac
done
echo "End-to-end suite against $build/opscan.exe under Wine"
python3 tests/win32/run_e2e_wine.py --opscan "$build/opscan.exe" --chatnet "$host_build/chatnet" \
  --probe "$build/key_wait_probe.exe" --wrapper wine "${modules[@]}" test_console_wine test_output_bytes_wine \
  </dev/null
