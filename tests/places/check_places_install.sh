#!/usr/bin/env bash
# Installs the build into a fresh prefix and checks that geofold-places and
# its manual page arrive, that the installed program runs, and that the
# manual page formats without a warning and has its sections.
# Usage: check_places_install.sh CMAKE BUILD_FOLDER VERSION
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

program="$prefix/bin/geofold-places"
if [ -x "$program" ]; then
  version=$("$program" --version) || fail "the installed geofold-places --version exits with $?"
  [ "$version" = "geofold-places $expected_version" ] || fail "the installed geofold-places --version prints: $version"
else
  fail "bin/geofold-places is not installed"
fi

manual="$prefix/share/man/man1/geofold-places.1"
if [ ! -f "$manual" ]; then
  fail "share/man/man1/geofold-places.1 is not installed"
elif command -v groff >/dev/null; then
  warnings=$(groff -man -Tutf8 -ww -z "$manual" 2>&1) || fail "groff exits with $? on the manual page"
  [ -z "$warnings" ] || fail "groff warns on the manual page: $warnings"
  text=$(groff -man -Tutf8 -P-cbou "$manual" 2>/dev/null)
  for heading in NAME SYNOPSIS DESCRIPTION "THE CHECK COMMAND" "THE EXPORT COMMAND" "EXIT STATUS" EXAMPLES; do
    grep -q "^$heading" <<<"$text" || fail "the manual page has no section $heading"
  done
else
  echo "groff is not installed: the manual page's formatting is not checked (tools/run-tests installs it)"
fi

if [ "$failures" -gt 0 ]; then
  echo "$failures failed"
  exit 1
fi
echo "geofold-places installed and checked in $prefix"
