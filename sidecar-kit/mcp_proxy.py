# Bridges an MCP client's standard input and output to the companion
# server's HTTPS endpoint: one POST to /mcp/ for each JSON-RPC line, its
# replies written back one a line. Standard library only, so the system's
# /usr/bin/python3 runs it as it is. APP, FALLBACK_PORT, RETRY_PAUSE and
# WHOLE_BODY_REPLY are set by the app in the lines above this text.
import http.client
import json
import os
import re
import socket
import ssl
import sys
import threading
import time

PREFIX = "[" + APP + "-proxy] "
# A tool call may take long on the server; a stalled one must still end:
# this bounds the whole call, connecting and the retry included, however
# slowly the answer trickles in.
TIMEOUT = float(os.environ.get(APP.upper() + "_PROXY_TIMEOUT") or 60)
# The most one message of the answer may hold; the servers answer at most
# 32 MiB a request.
MESSAGE_CAP = 32 * 1024 * 1024
# What is read of a refusal's body for its text.
REFUSAL_CAP = 64 * 1024
# The most one line of input may hold: the servers take at most 2 MiB of a
# request, so a longer message could never be posted. Past it the line is
# read on in pieces of SKIP_PIECE and dropped, so no line is ever held whole.
LINE_CAP = 2 * 1024 * 1024
SKIP_PIECE = 64 * 1024
BLANKS = re.compile(r"[ \t\n\r]*")


class NotSent(Exception):
    """The message never reached the server, so posting it again is safe."""


class Quit(Exception):
    """The client or the server has gone: end quietly."""


class Refused(Exception):
    """The server refused the message by its HTTP status."""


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


class Deadline:
    """Cuts the connection when the call's time is up, whatever it waits on."""

    def __init__(self, seconds):
        self.end = time.monotonic() + seconds
        self.passed = False
        self.connection = None
        self.sock = None
        self.lock = threading.Lock()
        self.timer = threading.Timer(seconds, self.cut)
        self.timer.daemon = True
        self.timer.start()

    def left(self):
        return max(0.001, self.end - time.monotonic())

    def watch(self, connection):
        """Before it connects, and again once connected: the answer of a
        connection that closes after it keeps the socket when the
        connection itself lets go of it."""
        with self.lock:
            self.connection = connection
            if connection.sock is not None:
                self.sock = connection.sock
            if self.passed:
                self.shut()

    def cut(self):
        with self.lock:
            self.passed = True
            self.shut()

    def shut(self):
        sock = self.sock if self.sock is not None else getattr(self.connection, "sock", None)
        if sock is None:
            return
        # The plain socket's shutdown: it wakes a read blocked in the TLS layer.
        try:
            socket.socket.shutdown(sock, socket.SHUT_RDWR)
        except OSError:
            pass

    def check(self, failure):
        if self.passed or isinstance(failure, socket.timeout):
            return TimeoutError("no whole answer within %g s" % TIMEOUT)
        return failure

    def stop(self):
        self.timer.cancel()


class Replies:
    """Reads an answer line by line and hands on each message as it comes."""

    def __init__(self, emit):
        self.emit = emit
        self.count = 0
        self.kept = []  # the body, for a whole-body reply, until a "data: " line comes
        self.kept_size = 0

    def read(self, response):
        while True:
            raw = response.readline(MESSAGE_CAP + 1)
            if not raw:
                break
            if len(raw) > MESSAGE_CAP:
                raise ValueError("a reply message longer than %d MiB" % (MESSAGE_CAP >> 20))
            line = raw.decode("utf-8")
            stripped = line.strip()
            if stripped.startswith("data: "):
                self.kept = None
                try:
                    message = json.loads(stripped[6:])
                except ValueError:
                    continue
                self.count += 1
                self.emit(message)
            elif self.kept is not None:
                self.kept_size += len(raw)
                if self.kept_size > MESSAGE_CAP:
                    raise ValueError("a reply longer than %d MiB" % (MESSAGE_CAP >> 20))
                self.kept.append(line)
        if self.count == 0 and WHOLE_BODY_REPLY and self.kept:
            try:
                message = json.loads("".join(self.kept))
            except ValueError:
                return
            self.count += 1
            self.emit(message)


def refused(response, emit):
    """A refusal by HTTP status: a JSON-RPC answer of its own (a parse error)
    goes through; a bare one is raised, with the status and the server's text."""
    text = response.read(REFUSAL_CAP).decode("utf-8", "replace").strip()
    messages = []
    for line in text.split("\n"):
        line = line.strip()
        if line.startswith("data: "):
            try:
                messages.append(json.loads(line[6:]))
            except ValueError:
                pass
    if not messages:
        try:
            messages = [json.loads(text)]
        except ValueError:
            pass
    jsonrpc = [m for m in messages if isinstance(m, dict) and "jsonrpc" in m]
    for message in jsonrpc:
        emit(message)
    if jsonrpc:
        return
    said = messages[0] if len(messages) == 1 else None
    if isinstance(said, dict) and isinstance(said.get("error"), str):
        text = said["error"]
    raise Refused("HTTP %d: %s" % (response.status, text or response.reason))


def post_once(settings, body, deadline, emit):
    port, token, context = settings
    connection = http.client.HTTPSConnection("localhost", port, timeout=deadline.left(), context=context)
    try:
        deadline.watch(connection)
        try:
            connection.connect()
            deadline.watch(connection)
            connection.request("POST", "/mcp/", body=body, headers={
                "Authorization": "Bearer " + token,
                "Content-Type": "application/json",
                "Accept": "application/json, text/event-stream",
            })
        except OSError as e:
            # Refused, reset while connecting or sending, or the handshake
            # failed: the request never arrived whole.
            raise NotSent(deadline.check(e)) from e
        # From here the server may be running the call: a failure is answered,
        # never posted again, so a tool call never runs twice.
        try:
            response = connection.getresponse()
            if response.status >= 400:
                refused(response, emit)
            else:
                Replies(emit).read(response)
            if deadline.passed:
                raise TimeoutError()
        except Refused:
            raise
        except Exception as e:
            raise deadline.check(e) from e
    finally:
        try:
            connection.close()
        except OSError:
            pass


def post(settings, message, emit):
    body = json.dumps(message).encode("utf-8")
    deadline = Deadline(TIMEOUT)
    try:
        try:
            return post_once(settings, body, deadline, emit)
        except NotSent:
            if deadline.passed:
                raise
            time.sleep(min(RETRY_PAUSE, deadline.left()))
            return post_once(settings, body, deadline, emit)
    except NotSent as e:
        failure = e.args[0] if e.args and isinstance(e.args[0], BaseException) else e.__cause__
    except (Quit, Refused):
        raise
    except Exception as e:
        failure = e
    finally:
        deadline.stop()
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
    answered = []

    def emit(reply):
        if isinstance(reply, dict) and "id" in reply and reply["id"] == message_id:
            answered.append(True)
        write_line(json.dumps(reply))

    try:
        message = json.loads(line)
        if isinstance(message, dict):
            message_id = message.get("id")
        post(settings, message, emit)
    except Quit:
        raise
    except Exception as e:
        reason = str(e) or type(e).__name__
        sys.stderr.write(PREFIX + "error: " + reason + "\n")
        # Every request gets its answer, so no caller waits for ever.
        if message_id is not None and not answered:
            error = {"code": -32603, "message": reason}
            write_line(json.dumps({"jsonrpc": "2.0", "id": message_id, "error": error}))


def readable_id(head):
    """The id of a message cut short at `head`, when the members before it
    are whole there; None when it cannot be read."""
    text = head.decode("utf-8", "replace")
    decoder = json.JSONDecoder()
    at = BLANKS.match(text).end()
    if not text.startswith("{", at):
        return None
    at += 1
    try:
        while True:
            key, at = decoder.raw_decode(text, BLANKS.match(text, at).end())
            at = BLANKS.match(text, at).end()
            if not isinstance(key, str) or not text.startswith(":", at):
                return None
            value, at = decoder.raw_decode(text, BLANKS.match(text, at + 1).end())
            if key == "id":
                return value if isinstance(value, (str, int, float)) and not isinstance(value, bool) else None
            at = BLANKS.match(text, at).end()
            if not text.startswith(",", at):
                return None
            at += 1
    except ValueError:
        return None


def refuse_overlong(stream, head):
    """A line past LINE_CAP: the rest of it is read and dropped, and it is
    answered with an error, for its id when that can be read, else for null."""
    while True:
        piece = stream.readline(SKIP_PIECE)
        if not piece or piece.endswith(b"\n"):
            break
    reason = "a message longer than %d MiB, the most the server takes: not sent" % (LINE_CAP >> 20)
    sys.stderr.write(PREFIX + "error: " + reason + "\n")
    error = {"code": -32603, "message": reason}
    write_line(json.dumps({"jsonrpc": "2.0", "id": readable_id(head), "error": error}))


def main():
    settings = load_config()
    stream = sys.stdin.buffer
    try:
        while True:
            raw = stream.readline(LINE_CAP + 1)
            if not raw:
                break
            if len(raw) > LINE_CAP and not raw.endswith(b"\n"):
                refuse_overlong(stream, raw)
                continue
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
