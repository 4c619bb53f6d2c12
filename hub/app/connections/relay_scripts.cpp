/*
 * Carries the relay's two scripts as string constants and puts them into, or takes them out of, a
 * hooks directory. At run time the bash wrapper finds its own directory and hands over to the
 * Python program there, which reads one hook event from standard input and posts it to the hub
 * over TLS. The two are tied by file name and location, so the names in the wrapper, the install
 * and the removal must change together.
 */
#include "hub/app/connections/relay_scripts.hpp"

#include <unistd.h>

#include <string>
#include <string_view>
#include <tuple>

#include "core/base/files.hpp"
#include "core/base/vault_replies.hpp"

namespace pellmoor::connections {
namespace {

// The program is located through BASH_SOURCE, not the working directory, which belongs to whatever
// started the hook. exec replaces the shell, so Python inherits standard input unread and its exit
// status becomes the hook's.
constexpr std::string_view kWrapper = R"sh(#!/usr/bin/env bash
# Pellmoor relay wrapper — forwards Claude Code hook events to the Events API.
# Claude Code runs this for each hooked event with the event's JSON on
# standard input; the Python program beside it does the sending.
SCRIPT_DIR="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# Without python3 the event is lost, but the hook must not fail; the line on
# standard error lands in the agent's debug log.
if ! command -v python3 > /dev/null 2>&1; then
  echo "pellmoor relay: event not delivered: python3 not found" >&2
  exit 0
fi
exec python3 "$SCRIPT_DIR/pellmoor_relay.py" "$@"
)sh";

// The relay program, around the rule that withholds the vault's answers.
constexpr std::string_view kProgramHead = R"py(#!/usr/bin/env python3
"""Pellmoor relay — forwards Claude Code hook events to the Events API."""
# Nothing here may hold up the agent or make its hook fail: the relay exits
# normally whatever happens and prints nothing on standard output. An event it
# cannot deliver costs one line on standard error, which the agent keeps in
# its debug log, so that a lost event is never lost without a word.
import json
import os
import ssl
import sys
import threading
import urllib.error
import urllib.request

TIMEOUT_SECONDS = 5


)py";

constexpr std::string_view kProgramBody = R"py(

def warn(reason):
    text = " ".join(str(reason).split()) or "unknown failure"
    try:
        sys.stderr.write("pellmoor relay: event not delivered: " + text + "\n")
        sys.stderr.flush()
    except Exception:
        pass


def hub_address():
    host = os.environ.get("PELLMOOR_HOST", "")
    token = os.environ.get("PELLMOOR_TOKEN", "")
    cert = os.environ.get("PELLMOOR_CERT", "")
    if not host or not token:
        base = (os.environ.get("APPDATA") or os.environ.get("XDG_DATA_HOME")
                or os.path.expanduser("~/.local/share"))
        tls = os.path.join(base, "pellmoor", "tls")
        with open(os.path.join(tls, "client_config.json"), encoding="utf-8") as f:
            config = json.load(f)
        host = host or config.get("host", "127.0.0.1")
        token = token or config.get("token", "")
        cert = cert or os.path.join(tls, "server.crt")
    return host, token, cert


def hook_event(hook):
    # Claude Code names the event in its input; the variable is an override.
    name = hook.get("hook_event_name")
    if not isinstance(name, str):
        name = ""
    kind = os.environ.get("CLAUDE_HOOK_EVENT_NAME") or name or "unknown"
    if "session_id" in hook:
        session = hook["session_id"]
    else:
        session = os.environ.get("CLAUDE_SESSION_ID", "")
    withhold_vault_reply(hook)
    return {"source_app": "Claude Code", "session_id": session,
            "hook_event_type": kind, "payload": hook}


def pinned_context(cert):
    # Only the hub's own certificate is trusted: the token never goes to a
    # server that merely holds a certificate some authority signed. The pin
    # stands in for the host-name check, since the hub may be reached at an
    # advertised host that its certificate does not name; the certificate
    # presented must still verify against the pinned one.
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_CLIENT)
    context.check_hostname = False
    context.verify_mode = ssl.CERT_REQUIRED
    context.load_verify_locations(cafile=cert)
    return context


def send(url, token, cert, body, failures):
    try:
        request = urllib.request.Request(
            url, data=body, method="POST",
            headers={"Content-Type": "application/json",
                     "Authorization": "Bearer " + token})
        # The hub is reached directly, never through a proxy of the agent's.
        opener = urllib.request.build_opener(
            urllib.request.ProxyHandler({}),
            urllib.request.HTTPSHandler(context=pinned_context(cert)))
        with opener.open(request, timeout=TIMEOUT_SECONDS) as reply:
            reply.read()
    except urllib.error.HTTPError as e:
        failures.append(url + ": the hub answered " + str(e.code) + " " + str(e.reason))
    except urllib.error.URLError as e:
        failures.append(url + ": " + str(e.reason))
    except Exception as e:
        failures.append(url + ": " + (str(e) or type(e).__name__))


def main():
    text = sys.stdin.buffer.read()
    if not text.strip():
        return
    try:
        hook = json.loads(text)
    except ValueError:
        return warn("the hook's input is not JSON")
    if not isinstance(hook, dict):
        return warn("the hook's input is not a JSON object")
    try:
        host, token, cert = hub_address()
    except (OSError, ValueError, AttributeError) as e:
        return warn("no hub configuration: " + str(e))
    if not cert or not os.path.isfile(cert):
        return warn("the hub's certificate " + repr(cert) + " is not a file")
    if ":" in host:
        host = "[" + host + "]"
    url = "https://" + host + ":4001/events"
    body = json.dumps(hook_event(hook)).encode("utf-8")
    # The time-out covers each step of the request; the thread bounds the
    # whole of it, name lookup included.
    failures = []
    sender = threading.Thread(target=send, args=(url, token, cert, body, failures), daemon=True)
    sender.start()
    sender.join(TIMEOUT_SECONDS)
    if sender.is_alive():
        warn(url + ": no answer within " + str(TIMEOUT_SECONDS) + " s")
        os._exit(0)
    if failures:
        warn(failures[0])


if __name__ == "__main__":
    try:
        main()
    except Exception as e:
        warn(e)
)py";

std::string program() {
  // The order matters: the middle piece must define withhold_vault_reply, which hook_event calls
  // before the payload is serialised, and the body ends by running main, so anything placed after
  // it would be defined too late.
  return std::string(kProgramHead) + core::vault_replies::python_function() + std::string(kProgramBody);
}

// The program is passed to python3 as an argument and needs no execute bit; the wrapper is run by
// its path and does.
constexpr mode_t kProgramMode = 0644;
constexpr mode_t kWrapperMode = 0755;

}  // namespace

core::Status install_relay_scripts(const std::filesystem::path& hooks_dir) {
  if (auto made = core::files::create_dirs(hooks_dir); !made) return core::fail(made.error().root_message());
  // The program goes first, so that on a fresh install the wrapper never appears without the file
  // it starts; if the first write fails, the second is not tried. Both tuples need the same type
  // to share one list, hence the conversion of kWrapper to std::string.
  for (auto [name, text, mode] : {std::tuple{"pellmoor_relay.py", program(), kProgramMode},
                                  std::tuple{"pellmoor_relay.sh", std::string(kWrapper), kWrapperMode}})
    if (auto written = core::files::write_atomic(hooks_dir / name, text, mode); !written)
      return core::fail(written.error().root_message());
  return {};
}

void remove_relay_scripts(const std::filesystem::path& hooks_dir) {
  // The result of unlink is ignored, so a missing script does not stop the other's removal. The
  // directory itself stays, as it may hold the user's own hooks.
  for (const char* name : {"pellmoor_relay.py", "pellmoor_relay.sh"}) ::unlink((hooks_dir / name).c_str());
}

}  // namespace pellmoor::connections
