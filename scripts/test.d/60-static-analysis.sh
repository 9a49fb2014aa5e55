#!/usr/bin/env bash
# Static analysis of our own C++: clang-tidy (checks in .clang-tidy) with a
# compile_commands.json from build-tidy/ (OPSCAN_TIDY_BUILD names another),
# cppcheck, and the .clang-format layout of every C++ file git knows of. Any
# finding fails. The Win32 layer and its probe need the Windows headers and
# are covered by the cross build instead.
set -euo pipefail
cd "$(dirname "$0")/../.."

# libbenchmark-dev: without it bench/ is not configured and has no compile commands.
bash scripts/install-deps.sh clang clang-tidy clang-format cppcheck python3 libbenchmark-dev

build=${OPSCAN_TIDY_BUILD:-build-tidy}
analysed=(text chat live visit report serve cli platform/posix chatnet fuzz bench tests/unit tests/fakes tests/hostile)

sources() {  # the C++ files under the given folders that git knows of
  git ls-files -- "${@/%//*.cpp}" "${@/%//*.h}"
}

cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
# One file per clang-tidy run and one command per file: a run that analyses
# more than one translation unit makes the valist checker report nonsense.
mkdir -p "$build/tidy-db"
python3 scripts/lib/one_command_per_file.py "$build/compile_commands.json" "$build/tidy-db/compile_commands.json"

echo "-- clang-tidy"
mapfile -t tidy_files < <(sources "${analysed[@]}" | grep '\.cpp$')
printf '%s\n' "${tidy_files[@]}" | xargs -P "$(nproc)" -n 1 clang-tidy -p "$build/tidy-db" --quiet

echo "-- cppcheck"
cppcheck --std=c++17 --language=c++ -I . --enable=warning,style,performance,portability --error-exitcode=1 \
  --inline-suppr --quiet -j "$(nproc)" --library=posix --library=googletest \
  --suppress=missingIncludeSystem \
  --suppress=uninitMemberVar:chat/line_framer.h \
  --suppress=resourceLeak:platform/posix/net_posix.cpp \
  --suppress=readdirCalled \
  --suppress=useStlAlgorithm \
  "${analysed[@]}"
# uninitMemberVar: the receive buffer is filled before it is read; clearing 2 KiB per visit buys nothing.
# resourceLeak: NetOpenTcpSocket hands its descriptor to the caller, which cppcheck cannot follow.
# readdirCalled: readdir_r is the deprecated one; readdir on a folder of one's own is safe.
# useStlAlgorithm: a plain loop that stops at the first failing step or fills a vector
#   reads better than std::any_of or std::transform with a lambda and a back inserter.

echo "-- clang-format"
mapfile -t format_files < <(git ls-files -- '*.cpp' '*.h')
clang-format --dry-run -Werror "${format_files[@]}"
echo "static analysis: ${#tidy_files[@]} files clean under clang-tidy and cppcheck, ${#format_files[@]} in layout"
