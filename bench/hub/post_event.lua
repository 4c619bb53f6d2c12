-- wrk script: POST one hook event per request with the hub's bearer token.
wrk.method = "POST"
wrk.headers["Content-Type"] = "application/json"
wrk.headers["Authorization"] = "Bearer " .. os.getenv("HUB_TOKEN")
wrk.body = '{"source_app":"bench","session_id":"s","hook_event_type":"PostToolUse","payload":{"ok":true,"tool":"Bash"}}'
