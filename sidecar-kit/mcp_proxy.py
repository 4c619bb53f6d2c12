# Bridges an MCP client's standard input and output to the companion
# server's HTTPS endpoint: one POST to /mcp/ for each JSON-RPC line, its
# replies written back one a line. Standard library only, so the system's
# /usr/bin/python3 runs it as it is. APP, FALLBACK_PORT, RETRY_PAUSE and
# WHOLE_BODY_REPLY are set by the app in the lines above this text.
import http.client
import json
import os
import ssl
import sys
import time

PREFIX = "[" + APP + "-proxy] "
# A tool call may take long on the server; a stalled one must still end.
TIMEOUT = float(os.environ.get(APP.upper() + "_PROXY_TIMEOUT") or 60)


class NotSent(Exception):
    """The message never reached the server, so posting it again is safe."""


class Quit(Exception):
    """The client or the server has gone: end quietly."""


def load_config():
    here = os.path.dirname(os.path.realpath(__file__))
    try:
        with open(os.path.join(here, "client_config.json"), encoding="utf-8") as f:
            config = json.load(f)
        if not isinstance(config, dict):
            raise ValueError("not a JSON object")
    except (OSError, ValueError) as e:
        sys.stderr.write(PREFIX + "cannot read config: " + str(e) + "\n")
        sys.exit(1)
    ports = config.get("ports")
    port = ports.get("api", FALLBACK_PORT) if isinstance(ports, dict) else FALLBACK_PORT
    try:
        token = config["token"]
        cert_pem = config["cert_pem"].replace("\\n", "\n")
        # The system's roots and, besides them, the server's own certificate;
        # host names stay checked, so it must name localhost.
        context = ssl.create_default_context()
        context.load_verify_locations(cadata=cert_pem)
    except (KeyError, AttributeError, ssl.SSLError, ValueError) as e:
        sys.stderr.write(PREFIX + "cannot use config: " + repr(e) + "\n")
        sys.exit(1)
    return port, token, context


def replies_of(text):
    replies = []
    for line in text.split("\n"):
        line = line.strip()
        if line.startswith("data: "):
            try:
                replies.append(json.loads(line[6:]))
            except ValueError:
                pass
    if not replies and WHOLE_BODY_REPLY:
        try:
            replies.append(json.loads(text))
        except ValueError:
            pass
    return replies


def post_once(settings, body):
    port, token, context = settings
    connection = http.client.HTTPSConnection("localhost", port, timeout=TIMEOUT, context=context)
    try:
        try:
            connection.request("POST", "/mcp/", body=body, headers={
                "Authorization": "Bearer " + token,
                "Content-Type": "application/json",
                "Accept": "application/json, text/event-stream",
            })
        except OSError as e:
            # Refused, reset while connecting or sending, or the handshake
            # failed: the request never arrived whole.
            raise NotSent(e) from e
        # From here the server may be running the call: a failure is answered,
        # never posted again, so a tool call never runs twice.
        return replies_of(connection.getresponse().read().decode("utf-8"))
    finally:
        try:
            connection.close()
        except OSError:
            pass


def post(settings, message):
    body = json.dumps(message).encode("utf-8")
    try:
        try:
            return post_once(settings, body)
        except NotSent:
            time.sleep(RETRY_PAUSE)
            return post_once(settings, body)
    except NotSent as e:
        failure = e.__cause__
    except Exception as e:
        failure = e
    if isinstance(failure, (BrokenPipeError, ConnectionResetError)):
        raise Quit() from failure
    raise failure


def write_line(text):
    try:
        sys.stdout.write(text + "\n")
        sys.stdout.flush()
    except BrokenPipeError as e:
        raise Quit() from e


def handle(settings, line):
    message_id = None
    try:
        message = json.loads(line)
        if isinstance(message, dict):
            message_id = message.get("id")
        replies = post(settings, message)
    except Quit:
        raise
    except Exception as e:
        reason = str(e) or type(e).__name__
        sys.stderr.write(PREFIX + "error: " + reason + "\n")
        if message_id is not None:
            error = {"code": -32603, "message": reason}
            write_line(json.dumps({"jsonrpc": "2.0", "id": message_id, "error": error}))
        return
    for reply in replies:
        write_line(json.dumps(reply))


def main():
    settings = load_config()
    try:
        for raw in sys.stdin.buffer:
            try:
                line = raw.decode("utf-8").strip()
            except UnicodeDecodeError as e:
                sys.stderr.write(PREFIX + "error: " + str(e) + "\n")
                continue
            if line:
                handle(settings, line)
    except Quit:
        # Nobody is left to read what the interpreter would flush at exit.
        os.dup2(os.open(os.devnull, os.O_WRONLY), sys.stdout.fileno())
    return 0


if __name__ == "__main__":
    sys.exit(main())
