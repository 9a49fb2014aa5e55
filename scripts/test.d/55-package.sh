#!/usr/bin/env bash
# Installation and the Debian package (build-package/, Release): the manual
# page renders without a warning, `cmake --install` lays out exactly the
# program, its page, the contrib/ files and the systemd units, the .deb
# holds the same with its control fields filled in, systemd-analyze verifies
# each unit in a root made from the .deb (its manual page found there) and
# scores the exporter's exposure at 2.0 at most and the textfile unit's at
# 3.0, that unit's command runs as systemd would run it, and the manual
# documents the options (with their argument names) and variables that
# --help lists from the program's table of options. About ten seconds from
# an empty build folder, four after.
set -euo pipefail
cd "$(dirname "$0")/../.."

bash scripts/install-deps.sh groff-base dpkg-dev systemd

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

shared=$'opscan/icinga2/opscan.conf\nopscan/nagios/opscan.cfg\nopscan/prometheus/opscan-alerts.test.yml\nopscan/prometheus/opscan-alerts.yml\nopscan/prometheus/scrape-exporter.yml'
units=(opscan-exporter.service opscan-textfile.service opscan-textfile.timer)
# What an install under PREFIX holds: the units go where systemd looks, whatever the prefix.
expected_files() {
  local prefix=$1 man=$2
  { echo "$prefix/bin/opscan"; echo "$prefix/share/man/man1/$man"; sed "s|^|$prefix/share/|" <<<"$shared"
    printf './lib/systemd/system/%s\n' "${units[@]}"; } | sort
}

echo "-- cmake --install"
# Staged under DESTDIR: the units' folder is absolute and must not reach this machine's own.
DESTDIR="$tmp/stage" cmake --install "$build" --prefix /opt/opscan >/dev/null
installed=$(cd "$tmp/stage" && find . ! -type d | sort)
[ "$installed" = "$(expected_files ./opt/opscan opscan.1)" ] || fail "installed files:"$'\n'"$installed"
[ -x "$tmp/stage/opt/opscan/bin/opscan" ] || fail "bin/opscan is not executable"
cmp -s "$tmp/stage/opt/opscan/share/man/man1/opscan.1" "$page" || fail "the installed page differs from $page"
for file in $shared; do
  cmp -s "$tmp/stage/opt/opscan/share/$file" "contrib/${file#opscan/}" || fail "share/$file differs from contrib/"
done
for unit in "${units[@]}"; do
  cmp -s "$tmp/stage/lib/systemd/system/$unit" "contrib/systemd/$unit" || fail "$unit differs from contrib/systemd/"
done

echo "-- cpack -G DEB"
rm -f "$build"/opscan_*.deb
(cd "$build" && cpack -G DEB >"$tmp/cpack.log" 2>&1) || { cat "$tmp/cpack.log"; fail "cpack failed"; }
debs=("$build"/opscan_*.deb)
if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then fail "expected one opscan_*.deb in $build, found: ${debs[*]}"; fi
deb=${debs[0]}
contents=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sort)
[ "$contents" = "$(expected_files ./usr opscan.1.gz)" ] || fail "$deb holds:"$'\n'"$contents"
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

echo "-- systemd-analyze verify"
# A root made from the .deb, with systemd's own units beside it (the targets
# ours are ordered against), so that the binary is checked at its real path.
# Documentation=man:opscan(1) is looked up with this machine's man, which
# is sent to the root's pages: as on a machine with the package installed.
root="$tmp/root"
mkdir -p "$root/lib/systemd/system"
cp -a /lib/systemd/system/. "$root/lib/systemd/system/"
mkdir -p "$root/bin" && cp /bin/kill "$root/bin/"  # the exporter's ExecReload
dpkg-deb -x "$deb" "$root"
for unit in "${units[@]}"; do
  said=$(MANPATH="$root/usr/share/man" systemd-analyze verify --root="$root" "$unit" 2>&1) \
    || fail "systemd-analyze verify $unit: $said"
  [ -z "$said" ] || fail "systemd-analyze verify $unit warns:"$'\n'"$said"
done
exporter_exec=$(sed -n 's/^ExecStart=//p' contrib/systemd/opscan-exporter.service)
grep -qxF "# ExecStart=$exporter_exec" contrib/systemd/opscan-exporter.service \
  || fail "the exporter unit's first comment does not show its ExecStart line"
grep -qF "ExecStart=$exporter_exec" README.md || fail "README.md does not show the exporter unit's ExecStart line"

echo "-- systemd-analyze security"
# The exposure systemd sees in a unit, at most the second argument: 10 is a
# service with no hardening at all.
exposure_at_most() {
  local exposure
  exposure=$(systemd-analyze security --offline=yes --root="$root" "$1" 2>&1 \
    | sed -n "s/^.*Overall exposure level for $1: \([0-9.]*\).*\$/\1/p")
  [ -n "$exposure" ] || fail "systemd-analyze security gave no exposure for $1"
  awk -v e="$exposure" -v most="$2" 'BEGIN { exit !(e <= most) }' || fail "$1: exposure $exposure, above $2"
}
exposure_at_most opscan-exporter.service 2.0
exposure_at_most opscan-textfile.service 3.0

echo "-- the textfile unit's command"
# As systemd runs it, with its Environment= and a channel that begins with
# '-' (taken as -l without the --), the .deb's binary and the paths in this
# step's folder; its one server is a closed port on loopback.
textfile=contrib/systemd/opscan-textfile.service
command=$(sed -n 's/^ExecStart=//p' "$textfile")
command=${command//\/usr\/bin\/opscan/$root/usr/bin/opscan}
command=${command//\/etc\/opscan\/servers.txt/$tmp/servers.txt}
command=${command//\/var\/lib\/prometheus\/node-exporter/$tmp}
read -ra words <<<"${command//\$\{CHANNEL\}/-lobby}"
read -ra settings <<<"$(sed -n 's/^Environment=//p' "$textfile")"
echo 127.0.0.1:1 >"$tmp/servers.txt"
said=$(env -i "${settings[@]}" timeout 20 "${words[@]}" </dev/null 2>&1) || fail "$textfile's command: $said"
grep -qxF 'opscan_result{server="127.0.0.1:1",channel="-lobby",result="unreachable"} 1' "$tmp/opscan.prom" \
  || fail "$textfile's command did not scan the channel -lobby:"$'\n'"$(cat "$tmp/opscan.prom")"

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
