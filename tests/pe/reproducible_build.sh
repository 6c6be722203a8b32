#!/bin/sh
# Builds Lettrimo.exe twice more from copies of the source tree at other
# paths, each in a clean build tree, and fails unless all three files are
# byte for byte the same.
#   reproducible_build.sh SOURCE_DIR BUILT_EXE
set -eu
src=$1
built=$2
tmp=$(mktemp -d "${TMPDIR:-/tmp}/lettrimo-repro.XXXXXX")
trap 'rm -rf "$tmp"' EXIT

# One snapshot of the tree, its build folders and git's left out, so that
# both copies hold the same text even while the tree is being edited; the
# same in a clone and in an unpacked tarball.
mkdir "$tmp/a"
tar -C "$src" --exclude=./build --exclude=./out --exclude=./.git -cf - . | tar -C "$tmp/a" -xf -
cp -a "$tmp/a" "$tmp/second-copy-at-a-longer-path"

for tree in "$tmp/a" "$tmp/second-copy-at-a-longer-path"; do
  cmake -S "$tree" -B "$tree/out" -G Ninja --toolchain "$tree/cmake/mingw-i686.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DLETTRIMO_TESTS=OFF >"$tree.log" 2>&1 &&
    cmake --build "$tree/out" --target Lettrimo >>"$tree.log" 2>&1 ||
    { cat "$tree.log"; exit 1; }
done

status=0
for exe in "$tmp/a/out/ui/win32/Lettrimo.exe" "$tmp/second-copy-at-a-longer-path/out/ui/win32/Lettrimo.exe"; do
  if ! cmp "$built" "$exe"; then
    echo "$exe differs from $built" >&2
    status=1
  fi
done
exit $status
