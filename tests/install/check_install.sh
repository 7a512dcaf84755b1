#!/usr/bin/env bash
# Installs the build into a fresh prefix and checks that the binary, the
# manual page and the map page arrive, that the installed binary runs and
# that the manual page formats without a warning.
# Usage: check_install.sh CMAKE BUILD_FOLDER VERSION
set -euo pipefail
cmake=$1
build=$2
expected_version=$3

source "$(dirname "$0")/../support/install_check.sh"
installIntoFreshPrefix "$cmake" "$build"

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

# A missing manual page has already failed above.
manual="$prefix/share/man/man1/geofold.1"
if [ -f "$manual" ]; then
  checkManualPage "$manual" NAME SYNOPSIS OPTIONS "LOCATION FILE" "EXIT STATUS" FILES EXAMPLE
fi

finishChecks "installed and checked in $prefix"
