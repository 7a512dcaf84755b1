#!/usr/bin/env bash
# Installs the build into a fresh prefix and checks that the binary, the
# manual page and the map page arrive, that the installed binary runs and
# that the manual page formats without a warning.
# Usage: check_install.sh CMAKE BUILD_FOLDER VERSION
set -euo pipefail
cmake=$1
build=$2
expected_version=$3

prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
"$cmake" --install "$build" --prefix "$prefix" >/dev/null

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

for file in bin/geofold share/man/man1/geofold.1 \
            share/geofold/map/index.html share/geofold/map/map.js share/geofold/map/map.css \
            share/geofold/map/package.json share/doc/geofold/copyright share/doc/geofold/changelog; do
  [ -f "$prefix/$file" ] || fail "$file is not installed"
done

if [ -x "$prefix/bin/geofold" ]; then
  version=$("$prefix/bin/geofold" -v) || fail "the installed geofold -v exits with $?"
  [[ $version == "Geofold Version: $expected_version"* ]] || fail "the installed geofold -v prints: $version"
else
  fail "bin/geofold is not executable"
fi

# Every file the page loads from its own folder, except what npm and geofold add.
page="$prefix/share/geofold/map"
if [ -f "$page/index.html" ]; then
  for source in $(grep -o -E '(src|href)="[^"]+"' "$page/index.html" | sed -E 's/^[a-z]+="(.*)"$/\1/' \
                  | grep -v -E '^(node_modules/|locs\.js$)'); do
    [ -f "$page/$source" ] || fail "index.html loads $source, which is not installed"
  done
fi

manual="$prefix/share/man/man1/geofold.1"
if [ ! -f "$manual" ]; then
  :
elif command -v groff >/dev/null; then
  warnings=$(groff -man -Tutf8 -ww -z "$manual" 2>&1) || fail "groff exits with $? on the manual page"
  [ -z "$warnings" ] || fail "groff warns on the manual page: $warnings"
  text=$(groff -man -Tutf8 -P-cbou "$manual" 2>/dev/null)
  for heading in NAME SYNOPSIS OPTIONS "LOCATION FILE" "EXIT STATUS" FILES EXAMPLE; do
    grep -q "^$heading" <<<"$text" || fail "the manual page has no section $heading"
  done
else
  echo "groff is not installed: the manual page's formatting is not checked (tools/run-tests installs it)"
fi

if [ "$failures" -gt 0 ]; then
  echo "$failures failed"
  exit 1
fi
echo "installed and checked in $prefix"
