#!/usr/bin/env bash
# Installs a Geofold package with apt-get into a fresh Debian 12 root
# (debootstrap, minbase), makes a map folder there from the installed page as
# the README says, runs geofold on the sample tree into it, opens the page
# in the root's headless Chromium, offline, with Debian's Leaflet, and
# counts its markers; publishes the sample tree as a site and opens that
# the same way; then purges the package and checks that none of its
# files remain. The root reaches Debian's archive through this machine's
# own apt configuration and is deleted at the end, whatever happens.
# Needs root (goes through sudo otherwise). Usage: fresh_root.sh PACKAGE.deb
set -euo pipefail
package=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
repository=$(cd "$here/../.." && pwd)
if [ "$(id -u)" -ne 0 ]; then
  exec sudo "$0" "$package"
fi

"$repository/tools/install-deps" debootstrap debian-archive-keyring
command -v node >/dev/null || "$repository/tools/install-deps" nodejs
"$repository/tools/install-npm-packages" tests/js >/dev/null

# The whole run ends within this many seconds, even on a stalled network:
# each step gets what is left (it takes about two minutes here).
deadline=$((SECONDS + 1200))
remaining() {
  local left=$((deadline - SECONDS))
  echo $((left > 1 ? left : 1))
}

passed=0
failures=0
pass() { passed=$((passed + 1)); }
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
# Ends the run at a step that later steps cannot do without.
stop() {
  echo "FAIL: $*"
  echo "fresh-root: $passed passed, $((failures + 1)) failed"
  exit 1
}

work=$(mktemp -d "${TMPDIR:-/tmp}/geofold-fresh-root.XXXXXX")
root=$work/root

# Unmounts what was mounted under the root and ends what still runs in it,
# before deleting it: rm must never reach the bound /dev.
cleanup() {
  local process mount
  for process in /proc/[0-9]*; do
    if [ "$(readlink "$process/root" 2>/dev/null)" = "$root" ]; then
      kill -KILL "${process#/proc/}" 2>/dev/null || true
    fi
  done
  for mount in $(findmnt -rn -o TARGET | grep -F "$root/" | sort -r); do
    umount "$mount" 2>/dev/null || umount -l "$mount"
  done
  if findmnt -rn -o TARGET | grep -qF "$root/"; then
    echo "fresh-root: left $work in place, something is still mounted under it" >&2
  else
    rm -rf --one-file-system "$work"
  fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# In the root, with a clean environment; no step there may hang the run.
in_root() {
  timeout -k 10 "$(remaining)" chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LC_ALL=C.UTF-8 \
    DEBIAN_FRONTEND=noninteractive "$@"
}
# A step's output is shown only when it fails.
quietly() {
  local log=$work/step.log
  "$@" >"$log" 2>&1 || { local status=$?; tail -n 40 "$log"; return "$status"; }
}

# The archive, and its proxy if any, as this machine's apt reaches them.
mirror=$(apt-get indextargets --no-release-info --format '$(RELEASE) $(REPO_URI)' 'Identifier: Packages' \
         | awk '$1 == "bookworm" && !found {print $2; found = 1}')
[ -n "$mirror" ] || stop "this machine's apt configuration has no source for bookworm"
eval "$(apt-config shell http_proxy Acquire::http::Proxy https_proxy Acquire::https::Proxy)"
export http_proxy="${http_proxy:-}" https_proxy="${https_proxy:-}"

echo "fresh-root: debootstrap --variant=minbase bookworm into $root"
quietly timeout -k 10 "$(remaining)" debootstrap --variant=minbase --keyring=/usr/share/keyrings/debian-archive-keyring.gpg \
  bookworm "$root" "$mirror" || stop "debootstrap failed"
pass

# apt in the root as on this machine: its sources, their keys, its settings
# for fetching, and its certificate authorities.
rm -f "$root/etc/apt/sources.list"
for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
  if [ -f "$file" ]; then cp "$file" "$root$file"; fi
done
for key in $(cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources 2>/dev/null \
             | grep -v '^ *#' | grep -oE '(Signed-By: *|signed-by=)/[^] ]+' | sed -E 's/^[^/]*//' | sort -u); do
  if [ ! -e "$root$key" ]; then mkdir -p "$(dirname "$root$key")" && cp "$key" "$root$key"; fi
done
for file in /etc/apt/apt.conf /etc/apt/apt.conf.d/*; do
  if [ -f "$file" ] && grep -q '^ *Acquire' "$file"; then cp "$file" "$root$file"; fi
done
mkdir -p "$root/usr/local/share/ca-certificates" "$root/etc/ssl/certs"
cp -rL /usr/local/share/ca-certificates/. "$root/usr/local/share/ca-certificates/" 2>/dev/null || true
cp -rL /etc/ssl/certs/. "$root/etc/ssl/certs/"

mount -t proc proc "$root/proc"
mount -t sysfs sysfs "$root/sys"
mount --rbind /dev "$root/dev"
mount --make-rslave "$root/dev"

cp "$package" "$root/tmp/"
deb=/tmp/$(basename "$package")
echo "fresh-root: apt-get install $deb"
quietly in_root apt-get update || stop "apt-get update failed in the root"
quietly in_root apt-get install -y --no-install-recommends "$deb" \
  || stop "apt-get install $deb failed in the root"
[ "$(in_root dpkg-query -W -f '${Status}' geofold)" = "install ok installed" ] \
  || stop "geofold is not installed after apt-get install"
pass
in_root dpkg -L geofold >"$work/files"
version=$(dpkg-deb -f "$package" Version)

for program in $(grep -E '^/usr/bin/' "$work/files"); do
  name=$(basename "$program")
  # geofold's own option is -v; later programs follow the common --version.
  option=--version
  [ "$name" = geofold ] && option=-v
  if printed=$(in_root "$program" "$option" 2>&1) && grep -qF " $version" <<<"$printed"; then
    pass
  else
    fail "$name $option prints: $printed"
  fi
done

# Every Debian JavaScript file the page loads arrived with the package's Depends.
for path in $(grep -rhoE '/usr/share/javascript/[^"'\''` )]+' "$root/usr/share/geofold/map" | sort -u); do
  [ -f "$root$path" ] && pass || fail "the page loads $path, which is not installed in the root"
done

# The map folder made as the README says, and the sample tree mapped into it.
cp -r "$repository/examples/photos" "$root/root/photos"
if in_root sh -c 'cp -r /usr/share/geofold/map /root/map && cd /root/map && geofold -q /root/photos' \
   && [ -f "$root/root/map/locs.js" ]; then
  pass
else
  stop "geofold did not write /root/map/locs.js in the root"
fi
[ ! -e "$root/root/map/node_modules/leaflet" ] || fail "the map folder holds npm's Leaflet"
entries=$(node -e 'process.stdout.write(String(JSON.parse(require("fs").readFileSync(0, "utf8")).length))' \
          < <(node "$repository/tests/js/load_markers.js" "$root/root/map/locs.js")) \
  || stop "node cannot read the locs.js written in the root"
[ "$entries" -gt 0 ] || stop "the locs.js written in the root holds no markers"

echo "fresh-root: apt-get install chromium, then open /root/map/index.html"
quietly in_root apt-get install -y --no-install-recommends chromium || stop "apt-get install chromium failed"
sandbox=()
# Chromium's sandbox refuses to run as root; the root's user is root.
[ "$(id -u)" -eq 0 ] && sandbox=(--no-sandbox)
# In a network namespace of its own, so the page shows what it shows offline.
if ! timeout -k 10 "$(( $(remaining) < 120 ? $(remaining) : 120 ))" unshare --net chroot "$root" /usr/bin/env -i PATH=/usr/bin:/bin HOME=/root LC_ALL=C.UTF-8 \
     chromium --headless "${sandbox[@]}" --disable-gpu --no-first-run --disable-background-networking \
     --disable-component-update --disable-sync --user-data-dir="/tmp/chromium-profile" \
     --virtual-time-budget=15000 --dump-dom file:///root/map/index.html >"$work/dom.html" 2>"$work/chromium.log"; then
  tail -n 20 "$work/chromium.log"
  stop "chromium could not open the page"
fi
page=$(node "$here/read_page_dom.js" "$work/dom.html") || stop "the page's DOM does not parse"
state=$(node -e 'const p = JSON.parse(process.argv[1]); process.stdout.write(`${p.state} ${p.markers}`)' "$page")
if [ "$state" = "ready $entries" ]; then
  pass
  echo "fresh-root: the page shows all $entries markers of locs.js"
else
  fail "the page should be ready with $entries markers, it reports: $page"
fi
debian_leaflet=file:///usr/share/javascript/leaflet/leaflet.js
if node -e 'process.exit(JSON.parse(process.argv[1]).loaded.includes(process.argv[2]) ? 0 : 1)' "$page" "$debian_leaflet"; then
  pass
else
  fail "the page did not load $debian_leaflet: $page"
fi

echo "fresh-root: geofold-places publish /root/photos /root/site, then open /root/site/index.html"
# The sample tree published as a site, as the README says, read back by node
# and opened in the same Chromium, offline, with the copy of Debian's Leaflet.
if in_root geofold-places publish /root/photos /root/site 2>"$work/publish.log"; then
  pass
else
  cat "$work/publish.log"
  stop "geofold-places publish did not publish the sample tree in the root"
fi
site=$(node "$repository/tests/js/load_site.js" "$root/root/site") || stop "node cannot read the published site"
read -r groups labels leaflet < <(node -e 'const s = JSON.parse(process.argv[1]);
  process.stdout.write(`${s.site.groups} ${s.labels.length} ${s.site.leaflet}\n`)' "$site")
[ "$groups" = "$entries" ] && [ "$labels" = "$entries" ] && pass \
  || fail "the site holds $groups groups on the map and $labels labels, locs.js $entries"
version_folder=$(node -e 'process.stdout.write(JSON.parse(process.argv[1]).site.version)' "$site")
cmp -s "$root/usr/share/javascript/leaflet/leaflet.js" "$root/root/site/${version_folder}${leaflet}leaflet.js" \
  && pass || fail "the site's Leaflet is not Debian's: $leaflet"
if [ -f "$root/root/site/index.html" ]; then
  if ! timeout -k 10 "$(( $(remaining) < 120 ? $(remaining) : 120 ))" unshare --net chroot "$root" /usr/bin/env -i PATH=/usr/bin:/bin HOME=/root LC_ALL=C.UTF-8 \
       chromium --headless "${sandbox[@]}" --disable-gpu --no-first-run --disable-background-networking \
       --disable-component-update --disable-sync --user-data-dir="/tmp/chromium-profile" \
       --virtual-time-budget=15000 --dump-dom file:///root/site/index.html >"$work/site-dom.html" 2>"$work/chromium.log"; then
    tail -n 20 "$work/chromium.log"
    stop "chromium could not open the site"
  fi
  page=$(node "$here/read_page_dom.js" "$work/site-dom.html") || stop "the site's DOM does not parse"
  state=$(node -e 'const p = JSON.parse(process.argv[1]); process.stdout.write(`${p.state} ${p.markers}`)' "$page")
  if [ "$state" = "ready $entries" ]; then
    pass
    echo "fresh-root: the published site shows all $entries markers"
  else
    fail "the site should be ready with $entries markers, it reports: $page"
  fi
else
  fail "the published site has no index.html (the installed page has no site.html)"
fi

echo "fresh-root: apt-get purge geofold"
quietly in_root apt-get purge -y geofold || stop "apt-get purge geofold failed"
[ -z "$(in_root dpkg-query -W -f '${db:Status-Status}' geofold 2>/dev/null | grep -v '^not-installed$')" ] \
  && pass || fail "dpkg still knows geofold after the purge"
left=()
while IFS= read -r path; do
  [ "$path" = "/." ] && continue
  if [ -d "$root$path" ] && [ ! -L "$root$path" ]; then
    # A folder may stay only while another package holds it.
    in_root dpkg-query -S "$path" >/dev/null 2>&1 || left+=("$path")
  elif [ -e "$root$path" ] || [ -L "$root$path" ]; then
    left+=("$path")
  fi
done <"$work/files"
[ ${#left[@]} -eq 0 ] && pass || fail "the purge left: ${left[*]}"

echo "fresh-root: $passed passed, $failures failed"
[ "$failures" -eq 0 ]
