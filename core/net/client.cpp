#include "core/net/client.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <charconv>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <vector>

#include "core/net/client_lines.hpp"
#include "core/net/client_pool.hpp"
#include "core/net/client_tls.hpp"

namespace core::net {
namespace {

Status init_curl() {
  static const Status ready = []() -> Status {
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) return fail("curl_global_init failed");
    // The trust rules are applied to curl's OpenSSL context directly.
    std::string_view backend = curl_version_info(CURLVERSION_NOW)->ssl_version;
    if (!backend.starts_with("OpenSSL")) return fail("libcurl is built on " + std::string(backend) + ", not OpenSSL");
    return {};
  }();
  return ready;
}

struct EasyFree {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
using EasyPtr = std::unique_ptr<CURL, EasyFree>;
struct MimeFree {
  void operator()(curl_mime* mime) const { curl_mime_free(mime); }
};
struct ListFree {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

std::string_view trim(std::string_view text) {
  auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// One request in flight: what curl's callbacks fill in.
struct Transfer {
  const HttpRequest& request;
  HttpResponse response;
  std::optional<detail::LineSplitter> lines;
  std::size_t header_bytes = 0;         // of every response, interim ones too
  bool over_cap = false;
  bool stopped = false;                 // the receiver asked to stop
  bool head_delivered = false;
  std::optional<Error> receiver_error;  // the receiver threw
};

// "HTTP/1.1 404 Not Found" starts a response (again after a 100 Continue):
// headers seen so far belonged to an interim one.
void start_response(HttpResponse& response, std::string_view line) {
  response.headers.clear();
  response.body.clear();
  auto space = line.find(' ');
  std::string_view version = line.substr(0, space);
  std::string_view rest = space == std::string_view::npos ? std::string_view() : line.substr(space + 1);
  int status = 0;
  auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), status);
  response.status = ec == std::errc() ? status : 0;
  response.reason = std::string(trim(std::string_view(end, rest.data() + rest.size() - end)));
  if (response.reason.empty() && !version.starts_with("HTTP/1")) response.reason = standard_reason(status);
}

// Counts what the peer sent against the request's cap; past it curl is
// told to stop, which ends the transfer and closes its connection.
bool within_cap(Transfer& transfer, std::size_t more) {
  transfer.over_cap = transfer.header_bytes + more > transfer.request.max_reply_bytes;
  return !transfer.over_cap;
}

size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  if (!within_cap(*transfer, size * count)) return 0;
  transfer->header_bytes += size * count;
  std::string_view line = trim(std::string_view(data, size * count));
  if (line.starts_with("HTTP/")) {
    start_response(transfer->response, line);
  } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
    transfer->response.headers.emplace_back(std::string(line.substr(0, colon)),
                                            std::string(trim(line.substr(colon + 1))));
  }
  return size * count;
}

// Runs a receiver step; a receiver that throws ends the transfer with an
// error instead of unwinding through curl.
template <class Step>
bool guarded(Transfer& transfer, Step&& step) {
  try {
    return step();
  } catch (const std::exception& e) {
    transfer.receiver_error = Error(std::string("response stream receiver failed: ") + e.what());
  } catch (...) {
    transfer.receiver_error = Error("response stream receiver failed");
  }
  return false;
}

bool deliver(Transfer& transfer, std::string_view chunk) {
  return guarded(transfer, [&] {
    if (!transfer.head_delivered) {
      transfer.head_delivered = true;
      if (transfer.request.on_head && !transfer.request.on_head(transfer.response)) return false;
    }
    if (transfer.request.on_chunk && !transfer.request.on_chunk(chunk)) return false;
    return !transfer.lines || transfer.lines->feed(chunk);
  });
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  std::string_view chunk(data, size * count);
  bool streams = (transfer->request.on_chunk || transfer->request.on_line) && transfer->response.ok();
  if (!streams) {
    if (!within_cap(*transfer, transfer->response.body.size() + chunk.size())) return CURL_WRITEFUNC_ERROR;
    transfer->response.body.append(chunk);
    return chunk.size();
  }
  if (deliver(*transfer, chunk)) return chunk.size();
  transfer->over_cap = transfer->lines && transfer->lines->over_cap();
  transfer->stopped = !transfer->receiver_error && !transfer->over_cap;
  return CURL_WRITEFUNC_ERROR;
}

CURLcode on_ssl_context(CURL*, void* ssl_ctx, void* user) {
  static_cast<const detail::TlsTrust*>(user)->apply(static_cast<ssl_ctx_st*>(ssl_ctx));
  return CURLE_OK;
}

Result<std::unique_ptr<curl_slist, ListFree>> header_list(const HttpRequest& request, bool sends_body) {
  std::unique_ptr<curl_slist, ListFree> list;
  auto add = [&](const std::string& line) -> Status {
    curl_slist* grown = curl_slist_append(list.get(), line.c_str());
    if (grown == nullptr) return fail("curl_slist_append failed");
    (void)list.release();
    list.reset(grown);
    return {};
  };
  for (const auto& [name, value] : request.headers) {
    if (auto ok = check_header(name, value); !ok) return std::unexpected(ok.error());
    // curl sends "Name;" as a header with an empty value and drops "Name:".
    if (auto ok = add(value.empty() ? name + ";" : name + ": " + value); !ok) return std::unexpected(ok.error());
  }
  // Large bodies would otherwise wait for a "100 Continue" that many servers
  // never send; and raw bytes are not form data unless the caller says so.
  std::vector<std::string> removals{"Expect"};
  if (sends_body && request.form.empty()) removals.emplace_back("Content-Type");
  for (const auto& name : removals)
    if (!find_header(request.headers, name))
      if (auto ok = add(name + ":"); !ok) return std::unexpected(ok.error());
  return list;
}

Result<std::unique_ptr<curl_mime, MimeFree>> form_body(CURL* curl, const std::vector<FormPart>& form) {
  std::unique_ptr<curl_mime, MimeFree> mime(curl_mime_init(curl));
  if (!mime) return fail("curl_mime_init failed");
  for (const auto& field : form) {
    curl_mimepart* part = curl_mime_addpart(mime.get());
    if (part == nullptr || curl_mime_name(part, field.name.c_str()) != CURLE_OK ||
        curl_mime_data(part, field.data.data(), field.data.size()) != CURLE_OK ||
        (field.filename && curl_mime_filename(part, field.filename->c_str()) != CURLE_OK) ||
        (field.content_type && curl_mime_type(part, field.content_type->c_str()) != CURLE_OK))
      return fail("build multipart part `" + field.name + "`");
  }
  return mime;
}

// Without verification the peer may be anyone: nothing that authorises or
// carries data may be sent to it.
Status check_unverified(const HttpRequest& request) {
  auto refuse = [](const std::string& what) {
    return fail("a request with " + what + " is refused: this client accepts any certificate");
  };
  for (std::string_view name : {"Authorization", "Proxy-Authorization"})
    if (find_header(request.headers, name)) return refuse("an " + std::string(name) + " header");
  if (!request.body.empty() || !request.form.empty()) return refuse("a body");
  std::string_view authority = request.url;
  if (auto scheme_end = authority.find("://"); scheme_end != std::string_view::npos)
    authority.remove_prefix(scheme_end + 3);
  authority = authority.substr(0, authority.find_first_of("/?#"));
  if (authority.find('@') != std::string_view::npos) return refuse("credentials in its URL");
  return {};
}

}  // namespace

namespace detail {

// What the requests of one client share: its trust, and idle curl handles
// whose open connections (and TLS sessions) later requests reuse. A handle
// serves one request at a time, and a client has at most `max_connections`
// of them, idle or not: a peer that holds every request open makes later
// ones wait instead of opening connection after connection.
class ClientState {
 public:
  ClientState(std::shared_ptr<const TlsTrust> trust, std::size_t max_connections)
      : trust(std::move(trust)), max_connections_(std::max<std::size_t>(1, max_connections)) {}

  const std::shared_ptr<const TlsTrust> trust;

  // Waits for a free handle until `deadline` (for ever without one).
  Result<EasyPtr> take(std::optional<std::chrono::steady_clock::time_point> deadline) {
    {
      std::unique_lock lock(mutex_);
      auto has_room = [&] { return in_use_ < max_connections_; };
      if (!deadline)
        freed_.wait(lock, has_room);
      else if (!freed_.wait_until(lock, *deadline, has_room))
        return fail("no free connection in time: all " + std::to_string(max_connections_) +
                    " of this client's connections stayed busy");
      ++in_use_;
      if (!idle_.empty()) {
        EasyPtr easy = std::move(idle_.back());
        idle_.pop_back();
        return easy;
      }
    }
    EasyPtr easy(curl_easy_init());
    if (!easy) {
      give_back(nullptr, false);
      return fail("curl_easy_init failed");
    }
    return easy;
  }

  // A handle whose transfer failed is closed with its connections: one that
  // broke off mid-reply (over the cap, timed out) holds nothing worth
  // reusing. Else its options are cleared (it keeps its connections) for
  // the next request.
  void give_back(EasyPtr easy, bool reusable) {
    if (easy && reusable) {
      curl_easy_reset(easy.get());
      std::lock_guard lock(mutex_);
      if (idle_.size() < max_idle) idle_.push_back(std::move(easy));
    }
    // Closed before a waiting request may open a connection in its place.
    easy.reset();
    {
      std::lock_guard lock(mutex_);
      --in_use_;
    }
    freed_.notify_one();
  }

 private:
  static constexpr std::size_t max_idle = 4;
  const std::size_t max_connections_;
  std::mutex mutex_;
  std::condition_variable freed_;
  std::size_t in_use_ = 0;
  std::vector<EasyPtr> idle_;
};

}  // namespace detail

namespace {

bool starts_on_tls(const HttpRequest& request) { return request.url.starts_with("https://"); }

// A curl handle borrowed from a client for one request; declared before
// everything the handle points at, so it goes back after they are gone.
struct Lease {
  detail::ClientState& state;
  EasyPtr easy;
  bool failed = false;
  ~Lease() { state.give_back(std::move(easy), !failed); }
};

Result<HttpResponse> perform(const HttpRequest& request, detail::ClientState& state) {
  if (!is_http_token(request.method)) return fail("invalid HTTP method `" + request.method + "`");
  const detail::TlsTrust& trust = *state.trust;
  if (!trust.verifies())
    if (auto allowed = check_unverified(request); !allowed) return std::unexpected(allowed.error());
  using Steady = std::chrono::steady_clock;
  std::optional<Steady::time_point> deadline;
  if (request.timeout) deadline = Steady::now() + *request.timeout;
  auto taken = state.take(deadline);
  if (!taken) return std::unexpected(taken.error());
  Lease lease{state, std::move(*taken)};
  CURL* curl = lease.easy.get();
  Transfer transfer{.request = request};
  if (request.on_line) transfer.lines.emplace(request.on_line, request.max_reply_bytes);
  char error_text[CURL_ERROR_SIZE] = {};

  curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_text);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &on_header);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &on_body);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
  // The trust store comes from `trust` alone, not from curl's defaults.
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, trust.verifies() ? 1L : 0L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, trust.checks_host_name() ? 2L : 0L);
  curl_easy_setopt(curl, CURLOPT_CAINFO, nullptr);
  curl_easy_setopt(curl, CURLOPT_CAPATH, nullptr);
  curl_easy_setopt(curl, CURLOPT_SSL_CTX_FUNCTION, &on_ssl_context);
  curl_easy_setopt(curl, CURLOPT_SSL_CTX_DATA, &trust);
  if (request.max_redirects > 0) {
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, static_cast<long>(request.max_redirects));
    // A request that began on HTTPS never goes on in the clear: what it
    // fetches may be code that runs, or it may carry credentials.
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, starts_on_tls(request) ? "https" : "http,https");
  }
  if (request.connect_timeout)
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.connect_timeout->count()));
  if (deadline) {
    // The wait for a free connection counted against the limit.
    auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Steady::now());
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, std::max<long>(1, static_cast<long>(left.count())));
  }

  std::unique_ptr<curl_mime, MimeFree> mime;
  bool sends_body = !request.form.empty() || !request.body.empty() || request.method == "POST" ||
                    request.method == "PUT" || request.method == "PATCH";
  if (!request.form.empty()) {
    auto built = form_body(curl, request.form);
    if (!built) return std::unexpected(built.error());
    mime = std::move(*built);
    curl_easy_setopt(curl, CURLOPT_MIMEPOST, mime.get());
  } else if (sends_body) {
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
  }
  if (request.method == "HEAD")
    curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
  else if (request.method != (sends_body ? "POST" : "GET"))
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());

  auto headers = header_list(request, sends_body);
  if (!headers) return std::unexpected(headers.error());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers->get());

  CURLcode code = curl_easy_perform(curl);
  lease.failed = code != CURLE_OK;
  if (transfer.over_cap) return fail(reply_over_cap(request.max_reply_bytes));
  if (transfer.receiver_error) return std::unexpected(*transfer.receiver_error);
  if (code == CURLE_UNSUPPORTED_PROTOCOL && request.max_redirects > 0 && starts_on_tls(request)) {
    // Where the refused redirect led: curl names it as the redirect's
    // target or, once it has moved on to it, as the transfer's address.
    char* next = nullptr;
    curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &next);
    if (!next || !std::string_view(next).starts_with("http://")) curl_easy_getinfo(curl, CURLINFO_EFFECTIVE_URL, &next);
    if (next && std::string_view(next).starts_with("http://")) return fail(redirect_to_plain_http(next));
  }
  if (code != CURLE_OK && !transfer.stopped)
    return fail(error_text[0] != '\0' ? std::string(error_text) : std::string(curl_easy_strerror(code)));
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  transfer.response.status = static_cast<int>(status);
  if (transfer.lines && !transfer.stopped && transfer.response.ok()) {
    guarded(transfer, [&] { return transfer.lines->finish(); });
    if (transfer.receiver_error) return std::unexpected(*transfer.receiver_error);
  }
  return std::move(transfer.response);
}

}  // namespace

Result<HttpClient> HttpClient::create(Trust trust, std::size_t max_connections) {
  if (auto ready = init_curl(); !ready) return std::unexpected(ready.error().context("build HTTP client"));
  auto loaded = detail::TlsTrust::load(trust, detail::TlsTrust::AnyCertificate::allow);
  if (!loaded) return std::unexpected(loaded.error());
  return HttpClient(std::make_shared<detail::ClientState>(std::move(*loaded), max_connections));
}

Result<HttpResponse> HttpClient::send(const HttpRequest& request) const { return perform(request, *state_); }

void HttpClient::send_async(HttpRequest request, Callback done) const {
  auto job = std::make_shared<std::pair<HttpRequest, Callback>>(std::move(request), std::move(done));
  auto started = detail::run_off_thread([state = state_, job] { job->second(perform(job->first, *state)); });
  if (!started) job->second(std::unexpected(started.error()));
}

std::future<Result<HttpResponse>> HttpClient::send_async(HttpRequest request) const {
  auto promise = std::make_shared<std::promise<Result<HttpResponse>>>();
  auto outcome = promise->get_future();
  send_async(std::move(request), [promise](Result<HttpResponse> result) { promise->set_value(std::move(result)); });
  return outcome;
}

}  // namespace core::net
