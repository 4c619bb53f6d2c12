-- wrk script: POST protobuf bodies of 100 spans with the hub's bearer token.
-- Each body is the one in $OTLP_BODY with its spans moved 100 ms later than
-- the last body's, as a live sender's spans follow each other: the same body
-- sent again would put every span of it on another page of the time index.
local ffi = require("ffi")
local f = assert(io.open(os.getenv("OTLP_BODY"), "rb"))
local body = f:read("*a")
f:close()

local function fixed64(v) return ffi.string(ffi.new("uint64_t[1]", v), 8) end

-- The body cut around each span's start and end time (the values bench/otlp/spans.cpp writes).
local first_start = 1700000000000000000ULL
local pieces, times, at = {}, {}, 1
for i = 0, 99 do
  local start = first_start + i * 1000000ULL
  for _, t in ipairs({start, start + 12000000ULL}) do
    local found = assert(body:find(fixed64(t), at, true), "a span time is not in the body")
    pieces[#pieces + 1] = body:sub(at, found - 1)
    times[#times + 1] = t
    at = found + 8
  end
end
local tail = body:sub(at)

wrk.method = "POST"
wrk.headers["Content-Type"] = "application/x-protobuf"
wrk.headers["Authorization"] = "Bearer " .. os.getenv("HUB_TOKEN")

local sent = 0
request = function()
  sent = sent + 1
  local shift = sent * 100000000ULL
  local parts = {}
  for k = 1, #times do
    parts[#parts + 1] = pieces[k]
    parts[#parts + 1] = fixed64(times[k] + shift)
  end
  parts[#parts + 1] = tail
  return wrk.format(nil, nil, nil, table.concat(parts))
end
