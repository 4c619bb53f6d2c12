/*
 * Answers GET and HEAD from the asset table and passes other methods and the bridge's own routes
 * to the next handler. The table holds each asset's body brotli-compressed, so a client that
 * admits that coding gets the stored bytes, and for others they are unpacked on each request. The
 * layer only reads the shared state.
 */
#include <charconv>
#include <string>

#include "core/base/trim.hpp"
#include "core/net/percent.hpp"
#include "core/shell/assets.hpp"
#include "core/shell/bridge_state.hpp"

namespace core::shell::bridge {

namespace {

// The q value of one Accept-Encoding item ("br;q=0.5"): 1 when absent, 0 when
// unreadable, so a garbled weight never admits a coding.
double quality(std::string_view params) {
  while (!params.empty()) {
    auto semi = params.find(';');
    std::string_view p = trim_blanks(params.substr(0, semi));
    if (p.size() > 2 && (p[0] == 'q' || p[0] == 'Q') && p[1] == '=') {
      double q = 0;
      auto v = p.substr(2);
      auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), q);
      // from_chars stops at the first character it can't use, so the end check also rejects
      // trailing text: "0.5x" gives 0.
      return ec == std::errc() && end == v.data() + v.size() ? q : 0;
    }
    // Without this break, npos + 1 would wrap to 0 and the loop would never advance.
    if (semi == std::string_view::npos) break;
    params.remove_prefix(semi + 1);
  }
  return 1;
}

// Whether Accept-Encoding admits "br", by name or through "*".
bool accepts_brotli(const net::HeaderMap& headers) {
  const std::string* value = headers.first("accept-encoding");
  if (!value) return false;
  std::optional<double> br, any;
  std::string_view rest = *value;
  while (!rest.empty()) {
    auto comma = rest.find(',');
    std::string_view item = rest.substr(0, comma);
    auto semi = item.find(';');
    std::string_view coding = trim_blanks(item.substr(0, semi));
    double q = semi == std::string_view::npos ? 1 : quality(item.substr(semi + 1));
    if (net::iequals(coding, "br")) br = q;
    if (coding == "*") any = q;
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  // A named br outranks the wildcard wherever it stands: "*;q=1, br;q=0" leaves br at 0 and any at
  // 1, and the answer is no.
  return br ? *br > 0 : any && *any > 0;
}

bool bridge_route(std::string_view path) {
  return path == "/events" || path.starts_with("/ipc/") || path == "/bytes";
}

net::Response serve(const State& state, const net::Request& req) {
  const Asset* asset = find_asset(state.assets, net::percent_decode(req.path));
  if (!asset) return error_reply(404, "not found");
  net::Response r;
  const std::string_view type = content_type(asset->path);
  r.headers.set("Content-Type", std::string(type));
  // The same path is sent packed or plain depending on the request, so caches must keep the two
  // apart.
  r.headers.set("Vary", "Accept-Encoding");
  if (type.starts_with("text/html")) r.headers.set("Cache-Control", "no-store");
  if (accepts_brotli(req.headers)) {
    r.headers.set("Content-Encoding", "br");
    r.body = std::string(asset->brotli);
    return r;
  }
  auto plain = brotli_decompress(asset->brotli);
  if (!plain) return error_reply(500, plain.error().message());
  r.body = std::move(*plain);
  return r;
}

}  // namespace

net::Layer asset_layer(std::shared_ptr<const State> state) {
  return [state](net::Request req, net::Responder respond, const net::Handler& next) {
    if ((req.method != "GET" && req.method != "HEAD") || bridge_route(req.path))
      return next(std::move(req), std::move(respond));
    respond(serve(*state, req));
  };
}

}  // namespace core::shell::bridge
