#!/usr/bin/env bash
# Fails when the ABI of either library in BUILD_DIR (default build/default,
# the default preset's tree) differs in any way from the checked-in baseline.
#
# Changing the ABI is done on purpose: run abi/update.sh and commit the new
# baseline in the same commit as the change, so that review sees both.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build/default}" && pwd)
. "$root/abi/dump.sh"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
status=0
for lib in "${abi_libraries[@]}"; do
  name=$(basename "$lib" .so)
  if [[ ! -f "$build/$lib" ]]; then
    # A static tree (BUILD_SHARED_LIBS=OFF) has archives, and no ABI to keep.
    echo "abi: no $lib in $build: check the ABI in a tree of the shared libraries" >&2
    status=1
    continue
  fi
  abi_dump "$build/$lib" "$scratch/$name.abi"
  if abidiff "$root/abi/$name.abi" "$scratch/$name.abi"; then
    echo "abi: $name unchanged"
  else
    echo "abi: $name differs from abi/$name.abi (abidiff status $?)" >&2
    status=1
  fi
done
exit $status
