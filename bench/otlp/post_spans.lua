-- wrk script: POST one protobuf body of 100 spans per request with the hub's bearer token.
local f = assert(io.open(os.getenv("OTLP_BODY"), "rb"))
wrk.method = "POST"
wrk.headers["Content-Type"] = "application/x-protobuf"
wrk.headers["Authorization"] = "Bearer " .. os.getenv("HUB_TOKEN")
wrk.body = f:read("*a")
f:close()
