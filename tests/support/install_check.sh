# What the install checks share, sourced after their `set -euo pipefail`:
# a fresh prefix with the build installed into it, a failure counter and
# the manual page's formatting check.
# Usage: installIntoFreshPrefix CMAKE BUILD_FOLDER; sets $prefix.

installIntoFreshPrefix() {
  prefix=$(mktemp -d)
  trap 'rm -rf "$prefix"' EXIT
  "$1" --install "$2" --prefix "$prefix" >/dev/null
}

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# Formats the manual page MANUAL and fails on any groff warning or on a
# missing section among the HEADINGS; says so when groff is not installed.
checkManualPage() {
  local manual=$1
  shift
  if command -v groff >/dev/null; then
    local warnings text heading
    warnings=$(groff -man -Tutf8 -ww -z "$manual" 2>&1) || fail "groff exits with $? on the manual page"
    [ -z "$warnings" ] || fail "groff warns on the manual page: $warnings"
    text=$(groff -man -Tutf8 -P-cbou "$manual" 2>/dev/null)
    for heading in "$@"; do
      grep -q "^$heading" <<<"$text" || fail "the manual page has no section $heading"
    done
  else
    echo "groff is not installed: the manual page's formatting is not checked (tools/run-tests installs it)"
  fi
}

# Ends the check: exit status 1 after any failure, else MESSAGE.
finishChecks() {
  if [ "$failures" -gt 0 ]; then
    echo "$failures failed"
    exit 1
  fi
  echo "$1"
}
