#!/bin/sh
# Makes postgres.tar.gz, the PostgreSQL that Neurovel unpacks on its first
# launch, from Debian's postgresql-15: one folder postgres-<multiarch triple>
# with bin, lib (the server's modules and libpq.so.5), share/postgresql, and
# extension (the pgvector files) only when they are installed.
# Usage: setup_postgres.sh <output folder>
set -eu

out=${1:?usage: setup_postgres.sh <output folder>}
debian=/usr/lib/postgresql/15
share=/usr/share/postgresql/15
[ -x "$debian/bin/postgres" ] || { echo "setup_postgres.sh: $debian/bin/postgres not found (install postgresql-15)" >&2; exit 1; }
triple=$(gcc -dumpmachine 2>/dev/null || echo x86_64-linux-gnu)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
base=$work/postgres-$triple
mkdir -p "$base/bin" "$base/lib" "$base/share"
cp -a "$debian/bin/." "$base/bin/"
# The modules only: the bitcode for JIT is large and not needed.
find "$debian/lib" -maxdepth 1 -type f -exec cp -a {} "$base/lib/" \;
cp -L "/usr/lib/$triple/libpq.so.5" "$base/lib/libpq.so.5"
cp -a "$share" "$base/share/postgresql"
rm -f "$base/lib/"vector* "$base/share/postgresql/extension/"vector*
if [ -e "$share/extension/vector.control" ]; then
  mkdir -p "$base/extension"
  cp -a "$share/extension/"vector* "$debian/lib/"vector*.so "$base/extension/"
else
  echo "setup_postgres.sh: no pgvector files in $share/extension; postgres.tar.gz carries no extension folder" >&2
fi

mkdir -p "$out"
# Written beside its place and renamed, so that a reader never sees half of it.
tar -czf "$out/.postgres.tar.gz.tmp" -C "$work" "postgres-$triple"
mv "$out/.postgres.tar.gz.tmp" "$out/postgres.tar.gz"
