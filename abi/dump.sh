# Sourced by check.sh and update.sh: abi_dump LIBRARY OUT writes the ABI of
# LIBRARY (its exported interface and the public types it uses) to OUT, with
# nothing that depends on where the tree or the build lives.
abi_dump() {
  local root
  root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
  abidw --no-corpus-path --no-comp-dir-path --no-show-locs --type-id-style hash \
    --hd "$root/system/include" --hd "$root/chrono/include" --drop-private-types \
    "$1" | sed "s|path='$root/|path='|" >"$2"
}

abi_libraries=(system/libquendra_system.so chrono/libquendra_chrono.so)
