#!/usr/bin/env bash
# Writes the ABI baseline of both libraries from BUILD_DIR (default
# build/default, the default preset's tree) into abi/.
#
# Only on purpose: commit the new baseline in the same commit as the change
# of the ABI it records, so that review sees both together.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build/default}" && pwd)
. "$root/abi/dump.sh"

for lib in "${abi_libraries[@]}"; do
  name=$(basename "$lib" .so)
  abi_dump "$build/$lib" "$root/abi/$name.abi"
  echo "abi: wrote abi/$name.abi"
done
