#!/usr/bin/env bash
# Murmelle's model download (bench/murmelle/download.cpp: the application's
# own download of "medium.en", 1 GiB here) from a local model server next to
# curl fetching the same file from the same server in the same run. Goals:
# at least 0.8x curl's speed, and resident memory flat (under 16 MiB of
# growth for the whole gigabyte).
set -euo pipefail
build=$(cd "$1" && pwd)
work=$(mktemp -d)
server=
source "$(dirname "$0")/reap.sh"
cleanup() {
  reap "$server"
  rm -rf "$work"
}
trap cleanup EXIT

source "$(dirname "$0")/goal.sh"

size=$((1024 * 1024 * 1024))
mkdir -p "$work/host" "$work/data"
head -c "$size" /dev/urandom > "$work/host/ggml-medium.en.bin" 2>/dev/null ||
  { echo "cannot write the model file" >&2; exit 1; }

# The local model server: Debian's python3 serving the folder.
/usr/bin/python3 -u - "$work/host" > "$work/server.out" 2>/dev/null <<'PY' &
import functools, http.server, sys
handler = functools.partial(http.server.SimpleHTTPRequestHandler, directory=sys.argv[1])
handler.log_message = lambda *args: None
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
print("port", server.server_address[1])
server.serve_forever()
PY
server=$!
for _ in $(seq 100); do grep -q '^port ' "$work/server.out" 2>/dev/null && break; sleep 0.1; done
port=$(awk '/^port /{print $2}' "$work/server.out")
[ -n "$port" ] || { echo "the model server did not start" >&2; exit 1; }
url="http://127.0.0.1:$port"

# Warm the page cache for both readers alike.
curl -s -o /dev/null "$url/ggml-medium.en.bin"

# The application flushes the model to disk before it takes the file's
# final name (a crash must not leave a torn model that lists as
# downloaded), so curl's copy is flushed too, with coreutils' sync of the
# one file.
curl_start=$(date +%s.%N)
curl -s -f -o "$work/curl.bin" "$url/ggml-medium.en.bin"
sync "$work/curl.bin"
curl_end=$(date +%s.%N)
curl_seconds=$(awk "BEGIN { print $curl_end - $curl_start }")
rm -f "$work/curl.bin"

out=$(XDG_DATA_HOME="$work/data" MURMELLE_MODELS_URL="$url" "$build/bench/murmelle_download" medium.en)
read -r _ ours bytes growth events < <(grep '^download ' <<< "$out")
[ "$bytes" -eq "$size" ] || { echo "downloaded $bytes bytes of $size" >&2; exit 1; }
cmp -s "$work/host/ggml-medium.en.bin" "$work/data/murmelle/models/ggml-medium.en.bin" ||
  { echo "the downloaded model differs from the served one" >&2; exit 1; }

ratio=$(awk "BEGIN { printf \"%.2f\", $curl_seconds / $ours }")
echo "1 GiB from the local model server: download_model ${ours} s (${events} progress events), curl ${curl_seconds} s; speed ${ratio}x curl's; resident memory grew ${growth} KiB"
goal "at least 0.8x curl's speed (${ratio}x)" "$ratio >= 0.8"
goal "memory flat: under 16 MiB of growth (${growth} KiB)" "$growth < 16384"
goals_end
