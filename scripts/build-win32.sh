#!/usr/bin/env bash
# Cross-compiles the 32-bit Windows build with mingw-w64 into build-win32/
# (another folder may be given as the first argument), leaving opscan.exe
# there, and checks that it is a 32-bit console program that imports
# nothing but Windows' own DLLs.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build-win32}
bash scripts/install-deps.sh g++-mingw-w64-i686 googletest

# The toolchain is read when the folder is first configured, and only then.
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-i686.cmake" -DCMAKE_BUILD_TYPE=RelWithDebInfo
elif grep -q '^CMAKE_TOOLCHAIN_FILE:.*mingw-i686.cmake$' "$build/CMakeCache.txt"; then
  cmake -S . -B "$build"
else
  echo "$build was configured without the mingw-w64 toolchain; remove it or name another folder" >&2
  exit 1
fi
cmake --build "$build" -j "$(nproc)"

exe=$build/opscan.exe
headers=$(i686-w64-mingw32-objdump -p "$exe")
grep -q 'Magic[[:space:]]*010b' <<<"$headers" || { echo "$exe: not a 32-bit PE program" >&2; exit 1; }
grep -q 'Subsystem[[:space:]]*00000003' <<<"$headers" || { echo "$exe: not a console program" >&2; exit 1; }
# The runtime is linked in: a mingw DLL (libstdc++, libgcc, winpthread) here would not be on a user's machine.
windows_dlls='^(kernel32|msvcrt|wsock32|ws2_32|user32|advapi32)\.dll$'
foreign=$(awk '/DLL Name:/ {print tolower($3)}' <<<"$headers" | grep -Ev "$windows_dlls" || true)
if [ -n "$foreign" ]; then
  echo "$exe imports DLLs that are not Windows' own: $foreign" >&2
  exit 1
fi
echo "Built $exe: 32-bit console program, imports $(awk '/DLL Name:/ {printf "%s ", $3}' <<<"$headers")"
