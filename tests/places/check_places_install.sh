#!/usr/bin/env bash
# Installs the build into a fresh prefix and checks that geofold-places and
# its manual page arrive, that the installed program runs, and that the
# manual page formats without a warning and has its sections.
# Usage: check_places_install.sh CMAKE BUILD_FOLDER VERSION
set -euo pipefail
cmake=$1
build=$2
expected_version=$3

source "$(dirname "$0")/../support/install_check.sh"
installIntoFreshPrefix "$cmake" "$build"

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
else
  checkManualPage "$manual" NAME SYNOPSIS DESCRIPTION "THE CHECK COMMAND" "THE EXPORT COMMAND" "EXIT STATUS" EXAMPLES
fi

# publish says when the page it copies lacks its basemap (a page whose npm
# packages were not installed), and only then.
if [ -x "$program" ]; then
  tree="$prefix/tree"
  mkdir -p "$tree/trip"
  echo 'Lake;2020.05.01;47.5,19.05' >"$tree/trip/location.info"
  basemap="$prefix/share/geofold/map/basemap.js"
  for round in as-installed without-basemap; do
    [ "$round" = without-basemap ] && rm -f "$basemap"
    rm -rf "$prefix/site"
    "$program" publish --no-thumbnails "$tree" "$prefix/site" 2>"$prefix/publish.log" \
      || fail "publish ($round) exits with $?: $(cat "$prefix/publish.log")"
    if [ -f "$basemap" ]; then
      ! grep -q basemap "$prefix/publish.log" || fail "publish warns of a basemap it has: $(cat "$prefix/publish.log")"
      [ -n "$(find "$prefix/site" -name basemap.js)" ] || fail "the site carries no basemap.js"
    else
      grep -q "$basemap is missing" "$prefix/publish.log" \
        || fail "publish ($round) does not say that $basemap is missing: $(cat "$prefix/publish.log")"
      [ -z "$(find "$prefix/site" -name basemap.js)" ] || fail "the site carries a basemap.js the page has not"
    fi
  done
fi

finishChecks "geofold-places installed and checked in $prefix"
