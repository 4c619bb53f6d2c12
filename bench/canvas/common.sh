# What the canvas benchmarks share: the programs they need, a scratch folder removed at the end,
# pages built with the workspace's Vite, a driver run beside a headless tessaly, and the lines that
# print a figure's goal.
#
#   source bench/canvas/common.sh <build folder>
#
# sets $root (the repository), $tessaly and $dir (the scratch folder).
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
tessaly=$1/bin/tessaly
for need in "$tessaly" /usr/bin/chromium "$root/ui/node_modules/playwright-core" "$root/ui/node_modules/vite"; do
  [ -e "$need" ] || { echo "missing $need (build tessaly; npm ci in ui)" >&2; exit 1; }
done
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

# build_page <vite config> <output folder>: a comparison page, built for this run only.
build_page() {
  local log
  if ! log=$(node "$root/ui/node_modules/vite/bin/vite.js" build --config "$1" --outDir "$2" --emptyOutDir 2>&1); then
    printf 'building the page of %s failed:\n%s\n' "$1" "$log" >&2
    exit 1
  fi
}

# run_driver <driver> <arguments>...: the driver's output. tessaly binds its fixed ports: a
# private network namespace, with the browser inside it to reach its loopback. Its own home and
# XDG folders too, so it never hands over to a tessaly the user runs.
run_driver() {
  local home=$dir/home
  mkdir -p -m 700 "$home" "$home/data" "$home/config" "$home/cache" "$home/state" "$home/run"
  HOME=$home XDG_DATA_HOME=$home/data XDG_CONFIG_HOME=$home/config XDG_CACHE_HOME=$home/cache \
    XDG_STATE_HOME=$home/state XDG_RUNTIME_DIR=$home/run \
    "$root/ui/testing/netns.sh" node "$@"
}

# value <name>: the figure the driver printed as "<name> <value>", from $out.
value() { awk -v k="$1" '$1 == k {print $2}' <<< "$out"; }
ratio() { awk "BEGIN {printf \"%.2f\", $1 / $2}"; }
# goal <text> <awk condition>, goals_end
source "$root/bench/goal.sh"
