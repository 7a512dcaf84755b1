#!/usr/bin/env bash
# The page's own reader on published sites: fuzz_site_files publishes its
# seeds and up to LIMIT of the inputs a fuzz run found (default 300), each
# kept as a site, and read_sites.js reads every site through
# examples/map/site_files.js in node.
# Usage: replay_sites.sh FUZZ_SITE_FILES SEEDS FOUND KEPT [LIMIT]
set -euo pipefail
binary=$1 seeds=$2 found=$3 kept=$4 limit=${5:-300}
rm -rf "$kept"
mkdir -p "$kept"
inputs=()
while IFS= read -r -d '' input; do inputs+=("$input"); done < <(find "$seeds" -type f -print0 | sort -z)
while IFS= read -r -d '' input; do inputs+=("$input"); done < <(find "$found" -type f -print0 2>/dev/null | sort -z | head -z -n "$limit")
if ! GEOFOLD_KEEP_SITES="$kept" "$binary" "${inputs[@]}" >"$kept.log" 2>&1; then
  tail -n 40 "$kept.log"
  echo "fuzz_site_files failed on one of the ${#inputs[@]} inputs (see $kept.log)"
  exit 1
fi
node "$(dirname "$0")/read_sites.js" "$kept"
