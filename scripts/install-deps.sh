#!/usr/bin/env bash
# Installs the Debian packages the suite builds and tests with. Idempotent:
# only missing packages are installed, and nothing is printed when none is.
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake ninja-build lld pkg-config git iproute2 util-linux
  # async runtime, HTTP/1.1, WebSocket, URLs
  libboost1.81-dev libboost-url1.81-dev
  # HTTP/2, TLS, HTTP client
  libnghttp2-dev libssl-dev openssl libcurl4-openssl-dev curl
  # data formats and storage
  nlohmann-json3-dev libsqlite3-dev sqlite3 libyaml-cpp-dev libtomlplusplus-dev
  libprotobuf-dev protobuf-compiler libbrotli-dev zlib1g-dev libicu-dev
  # cryptography
  libargon2-dev libsodium-dev
  # logging, command line
  libspdlog-dev libcli11-dev
  # PostgreSQL client and server
  libpq-dev postgresql-15
  # desktop shell
  libgtk-3-dev libwebkit2gtk-4.1-dev libayatana-appindicator3-dev libnotify-dev libsecret-1-dev
  # audio, keyboard
  libasound2-dev portaudio19-dev libsndfile1-dev libx11-dev libxtst-dev libxdo-dev
  # a capture device fed from a file in tests: ALSA tools, speech, conversion
  alsa-utils espeak-ng sox
  # tests: C++ frameworks and outside oracles
  libgtest-dev libgmock-dev libbenchmark-dev
  python3 python3-cryptography python3-h2 python3-websockets python3-mnemonic python3-argon2 argon2 minisign
  chromium
  # windows under test: a virtual X server, window listing and screenshots
  xvfb x11-apps xauth imagemagick
  # files dragged onto a window under test, and the clipboard its terminal menu copies and pastes
  xdotool xclip
  # a GTK text view (Python) that dictated text is typed and pasted into under test
  python3-gi gir1.2-gtk-3.0
  # a Secret Service of its own for keyring tests: a private D-Bus session, the keyring, secret-tool
  dbus dbus-daemon gnome-keyring libsecret-tools
  # benchmarks
  wrk keepassxc tmux
  # fuzzing: libFuzzer, and a clang new enough for C++23 <expected>
  clang-19 libclang-rt-19-dev
)

# The OpenTelemetry exporters the OTLP intake's tests send with, from the lock file.
otel="$(cd "$(dirname "$0")/.." && pwd)/tests/otel"
if [ ! -d "$otel/node_modules" ]; then
  npm ci --prefix "$otel" --no-audit --no-fund --loglevel=error >/dev/null
fi

# The MCP TypeScript SDK's client that drives lockmere-mcp in tests, from the lock file.
mcp_client="$(cd "$(dirname "$0")/.." && pwd)/tests/mcp-client"
if [ ! -d "$mcp_client/node_modules" ]; then
  npm ci --prefix "$mcp_client" --no-audit --no-fund --loglevel=error >/dev/null
fi

# Claude Code's command-line program, the peer of the hub's Claude Code connection in tests, from the lock file.
claude_code="$(cd "$(dirname "$0")/.." && pwd)/tests/claude-code"
if [ ! -d "$claude_code/node_modules" ]; then
  npm ci --prefix "$claude_code" --no-audit --no-fund --loglevel=error >/dev/null
fi

# The interfaces' npm workspace (bridge client, pages, browser harness), from its lock file.
ui="$(cd "$(dirname "$0")/.." && pwd)/ui"
if [ ! -d "$ui/node_modules" ]; then
  npm ci --prefix "$ui" --no-audit --no-fund --loglevel=error >/dev/null
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
echo "[install-deps] installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
echo "[install-deps] done"
