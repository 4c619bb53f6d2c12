#!/usr/bin/env bash
# The whole install (belmorix-installer --headless, the stand-in npx that
# ends at once) next to `cp -a` of the same application directories onto the
# same disk in the same run; the install's six 150 ms pauses after its copies
# are taken out of its time. Goal: at most 1.3 x the copy. The install runs
# in a mount namespace where the stand-in is mounted over /usr/local/bin, so
# no real npx is ever started.
set -euo pipefail
source "$(dirname "$0")/goal.sh"
build=$(cd "$1" && pwd)
package=$build/installer
root=$(cd "$(dirname "$0")/.." && pwd)
runs=5
pauses_ms=$(( 6 * 150 ))

[ -x "$package/bin/belmorix-installer" ] || { echo "no installer package in $package" >&2; exit 1; }
work=$(mktemp -d "$build/installer-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

# A package with every application: one not built yet borrows Pellmoor's
# directory, so that both sides copy six.
mkdir -p "$work/package/bin" "$work/package/resources/Apps" "$work/npx"
cp "$package/bin/belmorix-installer" "$work/package/bin/"
cp "$root/tests/fakes/npx" "$work/npx/npx"
for dir in Pellmoor Tessaly Murmelle Lockmere Neurovel Thinkrel; do
  if [ -d "$package/resources/Apps/$dir" ]; then
    cp -a "$package/resources/Apps/$dir" "$work/package/resources/Apps/$dir"
  else
    [ -d "$package/resources/Apps/Pellmoor" ] || { echo "Pellmoor is not built" >&2; exit 1; }
    echo "$dir is not built: Pellmoor's directory stands in for it"
    cp -a "$package/resources/Apps/Pellmoor" "$work/package/resources/Apps/$dir"
  fi
done
echo "application directories: $(du -sh "$work/package/resources/Apps" | cut -f1)"

median() { sort -n | sed -n "$(( runs / 2 + 1 ))p"; }

copy_times=() install_times=()
for i in $(seq $runs); do
  target="$work/copy-$i"
  mkdir -p "$target"
  start=$(date +%s%N)
  cp -a "$work/package/resources/Apps/." "$target/"
  sync -f "$target"
  end=$(date +%s%N)
  copy_times+=($(( (end - start) / 1000000 )))
  rm -rf "$target"

  home="$work/home-$i"
  mkdir -p "$home"
  ms=$(unshare -rm bash -c '
    mount --bind "$1" /usr/local/bin
    start=$(date +%s%N)
    HOME="$2" XDG_DATA_HOME="$2/.local/share" "$3" --headless > /dev/null
    sync -f "$2"
    end=$(date +%s%N)
    echo $(( (end - start) / 1000000 ))' bench "$work/npx" "$home" "$work/package/bin/belmorix-installer")
  install_times+=($(( ms - pauses_ms )))
  rm -rf "$home"
done
copy=$(printf '%s\n' "${copy_times[@]}" | median)
install=$(printf '%s\n' "${install_times[@]}" | median)
echo "cp -a of the six application directories, median of $runs: $copy ms"
ratio=$(awk "BEGIN {printf \"%.2f\", $install / ($copy > 0 ? $copy : 1)}")
echo "whole install without its pauses, median of $runs: $install ms, ${ratio} x cp -a"
goal "the whole install at most 1.3 x cp -a (${ratio} x)" "$ratio <= 1.3"
goals_end
