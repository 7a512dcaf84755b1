#!/usr/bin/env bash
# Configures the project afresh without tests and checks that no file under
# tests/ is among the files it would compile, while the programs are.
# Usage: check_build_without_tests.sh CMAKE SOURCE_FOLDER
set -euo pipefail
cmake=$1
source=$2
build=$(mktemp -d)
trap 'rm -rf "$build"' EXIT
"$cmake" -S "$source" -B "$build" -DGEOFOLD_BUILD_TESTS=OFF -DGEOFOLD_BUILD_BENCH=ON \
  -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
compiled=$(sed -n 's/^ *"file": "\(.*\)",\{0,1\}$/\1/p' "$build/compile_commands.json")
if ! grep -q '/src/driver/main.cpp$' <<<"$compiled"; then
  echo "FAIL: the build without tests does not compile the program"
  exit 1
fi
if grep "^$source/tests/" <<<"$compiled"; then
  echo "FAIL: the build without tests compiles the files above"
  exit 1
fi
echo "$(wc -l <<<"$compiled") files compiled, none under tests/"
