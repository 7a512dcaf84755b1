#!/usr/bin/env bash
# Checks a Debian package of Geofold: its control fields, that it holds what
# the install rules install (manual pages and changelog compressed), that
# its Depends cover every shared library of its programs and every file of
# Debian's JavaScript packages that the map page loads, that its programs
# run, and that lintian finds no error and no warning.
# Usage: check_package.sh BUILD_FOLDER [PACKAGE.deb]
# Without a package, cpack ($CPACK, or cpack on PATH) makes one from the
# build folder. Exits 77 when a tool it needs is missing.
set -euo pipefail
build=$(cd "$1" && pwd)
package=${2:+$(realpath "$2")}

# The programs the package must carry, each with its manual page.
programs=(geofold geofold-places)

for tool in dpkg-deb dpkg-shlibdeps lintian readelf node; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is not installed (tools/run-tests installs it)"
    exit 77
  fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if [ -z "$package" ]; then
  "${CPACK:-cpack}" -G DEB --config "$build/CPackConfig.cmake" -B "$work/cpack" >"$work/cpack.log" 2>&1 \
    || { cat "$work/cpack.log"; echo "FAIL: cpack could not make the package"; exit 1; }
  package=$(echo "$work"/cpack/geofold_*.deb)
fi
[ -f "$package" ] || { echo "FAIL: no package at $package"; exit 1; }

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$build/CMakeCache.txt")
source=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$build/CMakeCache.txt")
architecture=$(dpkg --print-architecture)
field() { dpkg-deb -f "$package" "$1"; }

# Control fields
[ "$(basename "$package")" = "geofold_${version}_${architecture}.deb" ] \
  || fail "the package file is named $(basename "$package"), not geofold_${version}_${architecture}.deb"
[ "$(field Package)" = geofold ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)', the project's is $version"
[ "$(field Architecture)" = "$architecture" ] || fail "Architecture is '$(field Architecture)'"
for name in Maintainer Section Priority Description Installed-Size; do
  [ -n "$(field "$name")" ] || fail "the control field $name is empty"
done
# The names of the packages in Depends, without versions or alternatives.
depends=$(field Depends | tr ',|' '\n\n' | sed -E 's/\(.*\)//; s/:[a-z0-9]+//; s/ //g' | grep -v '^$' | sort -u)

dpkg-deb -x "$package" "$work/root"
cd "$work/root"

# Contents: exactly what the install rules install, made Debian's way.
"${CMAKE:-cmake}" --install "$build" --prefix "$work/installed/usr" >/dev/null
(cd "$work/installed" && find . ! -type d | sed -E \
  -e 's#^(\./usr/share/man/.*\.[1-9])$#\1.gz#' \
  -e 's#^(\./usr/share/doc/[^/]+/(changelog|README\.md))$#\1.gz#' \
  && echo ./usr/share/lintian/overrides/geofold) | sort >"$work/expected"
find . ! -type d | sort >"$work/packaged"
diff -u "$work/expected" "$work/packaged" >"$work/contents.diff" \
  || fail "the package does not hold what the install rules install (- install rules, + package):
$(cat "$work/contents.diff")"

outside=$(find . -mindepth 1 -maxdepth 1 ! -name usr)
[ -z "$outside" ] || fail "the package installs outside /usr: $outside"
not_root=$(dpkg-deb -c "$package" | awk '$2 != "root/root" {print $NF}')
[ -z "$not_root" ] || fail "files not owned by root: $not_root"
odd_modes=$(find . -type d ! -perm 0755 -o -type f -path './usr/bin/*' ! -perm 0755 \
                 -o -type f ! -path './usr/bin/*' ! -perm 0644)
[ -z "$odd_modes" ] || fail "files with modes other than 0755 (folders, programs) and 0644: $odd_modes"

# Programs and manual pages
for program in "${programs[@]}"; do
  [ -x "usr/bin/$program" ] || fail "usr/bin/$program is missing"
done
for program in usr/bin/*; do
  name=$(basename "$program")
  [ -f "usr/share/man/man1/$name.1.gz" ] || fail "$name has no manual page usr/share/man/man1/$name.1.gz"
done
for compressed in $(find usr/share/man usr/share/doc -name '*.gz'); do
  gzip -t "$compressed" || fail "$compressed is no intact gzip file"
done
uncompressed=$(find usr/share/man -type f ! -name '*.gz')
[ -z "$uncompressed" ] || fail "manual pages left uncompressed: $uncompressed"
# Each program with its version option and the first words it must print.
while read -r program option expected; do
  [ -x "usr/bin/$program" ] || continue
  printed=$("usr/bin/$program" "$option" 2>&1) || fail "the packaged $program $option exits with $?"
  [[ $printed == "$expected $version"* ]] || fail "the packaged $program $option prints: $printed"
done <<EOF
geofold -v Geofold Version:
geofold-places --version geofold-places
EOF

# The package that holds PATH here; on a merged /usr, dpkg may know it
# under /lib or under /usr/lib.
owner_of() {
  local candidate
  for candidate in "$1" "${1#/usr}" "/usr$1"; do
    dpkg -S "$candidate" 2>/dev/null | sed -n '1s/:.*//p' | grep . && return
  done
  return 0
}

# Depends: every library a program links, by the package that holds it here.
for program in usr/bin/*; do
  for library in $(readelf -d "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
    path=$(ldconfig -p | awk -v lib="$library" '$1 == lib && !found {print $NF; found = 1}')
    owner=$([ -z "$path" ] || owner_of "$path")
    if [ -z "$owner" ]; then
      fail "no installed package holds $library, which $program needs"
    elif ! grep -qxF "$owner" <<<"$depends"; then
      fail "$program needs $library from $owner, which Depends does not name"
    fi
  done
done
# ... and every file of Debian's JavaScript packages that the page loads.
page_paths=$(grep -rhoE '/usr/share/javascript/[^"'\''` )]+' usr/share/geofold/map | sort -u || true)
for path in $page_paths; do
  owner=$(owner_of "$path")
  if [ -z "$owner" ]; then
    fail "the map page loads $path, which no installed package holds here"
  elif ! grep -qxF "$owner" <<<"$depends"; then
    fail "the map page loads $path from $owner, which Depends does not name"
  fi
done
grep -qxF libjs-leaflet <<<"$depends" || fail "Depends does not name libjs-leaflet"
# Each library the page's package.json names comes from Debian, by Depends,
# or sits beside the page with its license in the copyright file.
manifest=usr/share/geofold/map/package.json
libraries=$(node -e 'console.log(Object.keys(require(process.argv[1]).dependencies || {}).join("\n"))' "$PWD/$manifest") \
  || fail "$manifest does not parse"
for library in $libraries; do
  if grep -qxF "libjs-$library" <<<"$depends"; then
    continue
  elif [ -z "$(find "usr/share/geofold/map/$library" -name '*.js' 2>/dev/null)" ]; then
    fail "the page's library $library is neither in Depends (libjs-$library) nor installed beside the page"
  elif ! grep -qE "npm's $library [^ ]+, under the license [^ ]+:" usr/share/doc/geofold/copyright; then
    fail "the copyright file does not name $library and its license, which the package carries"
  else
    # What the carried library names as its own dependencies, from npm's copy in the source tree.
    own=$(node -e 'console.log(Object.keys(require(process.argv[1]).dependencies || {}).join("\n"))' \
      "$source/examples/map/node_modules/$library/package.json") || fail "npm's $library has no package.json in the source tree"
    for part in $own; do
      grep -qE "$library names as its dependency, .* $part [^ ]+, under the license [^ ]+:" usr/share/doc/geofold/copyright \
        || fail "the copyright file does not name $part and its license, which $library names as its dependency"
    done
  fi
done

# Documentation
[ -s usr/share/doc/geofold/copyright ] || fail "usr/share/doc/geofold/copyright is missing"
grep -qF 'either version 3 of the License, or (at your option)' usr/share/doc/geofold/copyright \
  && grep -qF /usr/share/common-licenses/GPL-3 usr/share/doc/geofold/copyright \
  || fail "the copyright file does not state Geofold's license, GPL-3.0-or-later, with Debian's copy of its text"
if [ -f usr/share/doc/geofold/changelog.gz ]; then
  zcat usr/share/doc/geofold/changelog.gz >"$work/changelog"
  latest=$(dpkg-parsechangelog -l "$work/changelog" -S Version 2>&1) || fail "the changelog does not parse: $latest"
  [ "$latest" = "$version" ] || fail "the changelog's latest entry is $latest, the package's version $version"
else
  fail "usr/share/doc/geofold/changelog.gz is missing"
fi

# The guide, as the source tree has it.
if [ -f usr/share/doc/geofold/README.md.gz ]; then
  zcat usr/share/doc/geofold/README.md.gz | cmp -s - "$source/README.md" \
    || fail "usr/share/doc/geofold/README.md.gz is not the README of the source tree"
else
  fail "usr/share/doc/geofold/README.md.gz is missing"
fi
# The description names every command that geofold-places lists in its help.
commands=$(usr/bin/geofold-places --help | sed -n '/^Commands:/,/^$/s/^  \([a-z-]*\) .*/\1/p')
[ -n "$commands" ] || fail "geofold-places --help lists no commands"
for command in $commands; do
  grep -qw -- "$command" <<<"$(field Description)" || fail "the package's description does not name the command $command"
done
# Every path of the package that the manual pages name is in it.
for manual in usr/share/man/man1/*.1.gz; do
  for path in $(zcat "$manual" | sed 's/\\-/-/g; s/\\[a-z(]*//g' \
                | grep -oE '/usr/share/(geofold|doc/geofold)[^ ,;)"]*' | sed 's/[.]$//' | sort -u); do
    [ -e ".$path" ] || fail "$(basename "$manual" .gz) names $path, which the package does not hold"
  done
  if zcat "$manual" | grep -q '/usr/local/share' && ! zcat "$manual" | grep -q '/usr/share/geofold'; then
    fail "$(basename "$manual" .gz) names the map page under /usr/local only, not where the package puts it"
  fi
done

# lintian, whose information tags stay visible beside the verdict.
cd "$work"
if ! lintian --fail-on error,warning --display-info --pedantic "$package" >"$work/lintian" 2>&1; then
  fail "lintian finds errors or warnings:
$(cat "$work/lintian")"
else
  sed -n '/^[A-Z]: /s/^/lintian: /p' "$work/lintian"
fi

if [ "$failures" -gt 0 ]; then
  echo "$failures failed"
  exit 1
fi
echo "checked $(basename "$package")"
