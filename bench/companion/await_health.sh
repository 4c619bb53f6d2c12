# Waits (up to 20 s) for a companion server started in the background as
# $server_pid to answer GET /health on localhost:$2 with the certificate $3;
# otherwise prints its output file $4 under the name $1 and fails.
await_health() {
  for _ in $(seq 400); do
    curl -sf -o /dev/null --cacert "$3" "https://localhost:$2/health" && return 0
    sleep 0.05
  done
  echo "$1 did not start:" >&2
  cat "$4" >&2
  return 1
}
