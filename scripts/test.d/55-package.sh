#!/usr/bin/env bash
# Installation and the Debian package (build-package/, Release): the manual
# page renders without a warning, `cmake --install` lays out exactly the
# program and its page, the .deb holds the same two with its control fields
# filled in, and the manual documents the options (with their argument
# names) and variables that --help lists from the program's table of options. About seven seconds from an empty build folder, three after.
set -euo pipefail
cd "$(dirname "$0")/../.."

bash scripts/install-deps.sh groff-base dpkg-dev

build="build-package"
page=man/opscan.1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

fail() {
  echo "55-package: $*" >&2
  exit 1
}

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DOPSCAN_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" >/dev/null
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || fail "no project version in $build/CMakeCache.txt"

echo "-- manual page"
warnings=$(groff -man -Tutf8 -ww -z "$page" 2>&1) || fail "groff failed on $page: $warnings"
[ -z "$warnings" ] || fail "groff warns about $page:"$'\n'"$warnings"
grep -q "^\.TH OPSCAN 1 [^ ]* \"opscan $version\" " "$page" || fail "$page: .TH does not name opscan $version"

echo "-- cmake --install"
cmake --install "$build" --prefix "$tmp/prefix" >/dev/null
installed=$(cd "$tmp/prefix" && find . ! -type d | sort)
[ "$installed" = $'./bin/opscan\n./share/man/man1/opscan.1' ] || fail "installed files:"$'\n'"$installed"
[ -x "$tmp/prefix/bin/opscan" ] || fail "bin/opscan is not executable"
cmp -s "$tmp/prefix/share/man/man1/opscan.1" "$page" || fail "the installed page differs from $page"

echo "-- cpack -G DEB"
rm -f "$build"/opscan_*.deb
(cd "$build" && cpack -G DEB >"$tmp/cpack.log" 2>&1) || { cat "$tmp/cpack.log"; fail "cpack failed"; }
debs=("$build"/opscan_*.deb)
if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then fail "expected one opscan_*.deb in $build, found: ${debs[*]}"; fi
deb=${debs[0]}
contents=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sort)
[ "$contents" = $'./usr/bin/opscan\n./usr/share/man/man1/opscan.1.gz' ] || fail "$deb holds:"$'\n'"$contents"
dpkg-deb --fsys-tarfile "$deb" | tar -xOf - ./usr/share/man/man1/opscan.1.gz | gzip -dc | cmp -s - "$page" \
  || fail "the packed page is not $page gzipped"

field() { dpkg-deb -f "$deb" "$1"; }
for name in Package Version Maintainer Section Depends Description; do
  [ -n "$(field "$name")" ] || fail "$deb: no $name field"
done
[ "$(field Package)" = opscan ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version), the project is $version"
[ "$(field Section)" = net ] || fail "Section: $(field Section)"
grep -Eq '(^|, )libc6 \(>= [0-9]' <<<"$(field Depends)" || fail "Depends lacks a libc6 minimum: $(field Depends)"
[ "$(field Description | wc -l)" -ge 2 ] || fail "Description has no long paragraph"
[ -z "$(field Homepage)" ] || fail "Homepage is set: $(field Homepage)"

echo "-- the manual against --help"
# A binary that took these for a scan must not reach any server, also not a
# test's on loopback: a name under .invalid never resolves, and a build that
# knows no host names refuses the setting before it scans.
run_opscan() { OPSCAN_SERVERS=help-check.invalid timeout 10 "$build/opscan" "$@" </dev/null; }
help=$(run_opscan --help) || fail "opscan --help failed"
[ "$(run_opscan --version)" = "opscan $version" ] || fail "opscan --version is not 'opscan $version'"
rendered=$(groff -man -Tascii -P-cbou "$page")
section() { awk -v name="$1" '$0 == name {on = 1; next} /^[A-Z]/ {on = 0} on' <<<"$rendered"; }
# --help is written from the table of options: this checks the table's names,
# short and long, and argument names against the manual.
help_options=$(sed -nE 's/^ {2,6}((-[A-Za-z], )?--[a-z][a-z-]*(=[A-Z]+)?).*/\1/p' <<<"$help" | sort)
page_options=$(section OPTIONS | sed -nE 's/^ {7}((-[A-Za-z], )?--[a-z][a-z-]*(=[A-Z]+)?).*/\1/p' | sort)
[ -n "$help_options" ] || fail "opscan --help lists no option:"$'\n'"$help"
[ "$help_options" = "$page_options" ] \
  || fail "--help and the manual's OPTIONS differ:"$'\n'"$(diff <(echo "$help_options") <(echo "$page_options"))"
help_variables=$(grep -oE 'OPSCAN_[A-Z_]+' <<<"$help" | sort -u)
page_variables=$(section ENVIRONMENT | sed -nE 's/^ {7}(OPSCAN_[A-Z_]+)$/\1/p' | sort)
[ "$help_variables" = "$page_variables" ] \
  || fail "--help and the manual's ENVIRONMENT differ:"$'\n'"$(diff <(echo "$help_variables") <(echo "$page_variables"))"

echo "55-package: $deb ($(field Depends))"
