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

finishChecks "geofold-places installed and checked in $prefix"
