/*
 * Runs each HTTP request as one blocking libcurl transfer and turns the outcome into a response or
 * a classified error. `send` moves the transfer to the runtime's blocking pool and awaits it,
 * while `send_blocking` runs it on the caller's thread; both end in `Shared::perform`. There the
 * request is checked, an easy handle is configured, and curl's callbacks fill a `Transfer` that
 * lives on the stack for that one call. What transfers have in common is the options and a curl
 * share handle, whose caches are guarded by the mutexes in `Shared`. Each running job holds a
 * reference to `Shared`, so it can outlast the transport that started it.
 */
#include "platform/net/http_transport.hpp"

#include "platform/net/url.hpp"
#include "platform/runtime/runtime.hpp"
#include "platform/text/ascii.hpp"

#include <curl/curl.h>
#include <fmt/format.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <mutex>

namespace platform::net {

namespace {

// Must run before other curl calls; the once flag makes it happen a single time even when several
// transports are built at once on different threads.
void global_init() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct EasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};


// What one transfer has received so far; filled by curl's callbacks on the transfer's thread.
struct Transfer {
    HttpResponse response;
    // Parsed from the status line, because the callbacks need it before `perform` asks curl for
    // the final code.
    std::uint16_t status = 0;
    bool head_done = false;  // the head of the final response is complete
    // Copy of the request's `follow_redirects`; it tells `on_header` whether a 3xx head is only a
    // step on the way.
    bool following = false;
    std::size_t body_bytes = 0;  // of the current response
    bool too_large = false;
    // Null for `send_blocking`, which has no way to be cancelled.
    const std::atomic<bool>* cancel = nullptr;
    const HttpRequest* request = nullptr;
};

// curl calls this once per header line, the status line and the closing blank line included.
// Returning anything other than the byte count makes curl abort the transfer.
size_t on_header(char* data, size_t size, size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const std::string_view line = platform::text::trim_ascii(std::string_view(data, size * count));
    if (line.starts_with("HTTP/")) {
        // A new response begins (after a 1xx or a followed redirect): forget the previous one.
        t.response.headers.clear();
        t.response.body.clear();
        t.body_bytes = 0;
        t.head_done = false;
        const auto space = line.find(' ');
        // For "HTTP/1.1 404 Not Found" the space is at 8, so the three characters from 9 give 404;
        // "HTTP/2 200" works the same way from 7. A line without a space gives 0.
        t.status = space == std::string_view::npos
                       ? 0
                       : static_cast<std::uint16_t>(std::atoi(std::string(line.substr(space + 1, 3)).c_str()));
    } else if (line.empty()) {
        // The blank line ends a head, but not necessarily the final one: after a 103, or a 302
        // with a Location that is being followed, another status line comes. A 304 or a 3xx
        // without Location counts as final.
        const bool informational = t.status >= 100 && t.status < 200;
        const bool redirect = t.following && t.status >= 300 && t.status < 400 && find_header(t.response.headers, "Location");
        if (!informational && !redirect) {
            t.head_done = true;
            if (t.request && t.request->body_sink) {
                // The sink sees the head before `perform` fills in the response, so the status has
                // to be set here. The version and url are still empty at this point.
                t.response.status = t.status;
                if (!t.request->body_sink(t.response, {})) return 0;
            }
        }
    } else if (const auto colon = line.find(':'); colon != std::string_view::npos) {
        t.response.headers.push_back({std::string(platform::text::trim_ascii(line.substr(0, colon))),
                                      std::string(platform::text::trim_ascii(line.substr(colon + 1)))});
    }
    return size * count;
}

// Receives the body in chunks. The limit is tested before either the sink or the buffer gets the
// chunk: with a limit of 10, chunks of 6 and 4 pass, while 6 and 5 stop at the second.
size_t on_body(char* data, size_t size, size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    t.body_bytes += size * count;
    if (t.request && t.request->max_body_bytes && t.body_bytes > *t.request->max_body_bytes) {
        // curl reports this abort as a plain write error, so the flag is what lets `perform` tell
        // it from a sink that returned false.
        t.too_large = true;
        return 0;  // aborts the transfer before the chunk is kept
    }
    if (t.request && t.request->body_sink) {
        return t.request->body_sink(t.response, std::string_view(data, size * count)) ? size * count : 0;
    }
    t.response.body.append(data, size * count);
    return size * count;
}

// curl calls this regularly during a transfer, about once a second when nothing moves; a nonzero
// result aborts it. Relaxed order is enough because the flag publishes no other data.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const auto* cancel = static_cast<Transfer*>(user)->cancel;
    return cancel && cancel->load(std::memory_order_relaxed) ? 1 : 0;
}

// Used by `perform` only after cancellation, the size limit and body failures have been ruled out,
// so a timeout that reaches this mapping happened before the final head was complete.
HttpError::Kind error_kind(CURLcode code) {
    switch (code) {
        case CURLE_URL_MALFORMAT:
        case CURLE_UNSUPPORTED_PROTOCOL:
        case CURLE_BAD_FUNCTION_ARGUMENT: return HttpError::Kind::invalid_request;
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_CONNECT: return HttpError::Kind::connect;
        case CURLE_OPERATION_TIMEDOUT: return HttpError::Kind::timeout;
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR: return HttpError::Kind::tls;
        case CURLE_TOO_MANY_REDIRECTS: return HttpError::Kind::too_many_redirects;
        case CURLE_ABORTED_BY_CALLBACK: return HttpError::Kind::cancelled;
        default: return HttpError::Kind::other;
    }
}

std::string version_text(long version) {
    switch (version) {
        case CURL_HTTP_VERSION_1_0: return "HTTP/1.0";
        case CURL_HTTP_VERSION_1_1: return "HTTP/1.1";
        case CURL_HTTP_VERSION_2_0: return "HTTP/2";
        case CURL_HTTP_VERSION_3: return "HTTP/3";
        default: return "HTTP/1.1";
    }
}

// Header names match without regard to case, so "authorization" counts too. The answer decides
// both whether plain http is refused and which schemes a redirect may use.
bool carries_secret(const HttpRequest& request) {
    return request.carries_secret || find_header(request.headers, "Authorization") ||
           find_header(request.headers, "Proxy-Authorization");
}

}  // namespace

// State common to a transport and its running jobs. curl keeps the address of this object as the
// lock callbacks' user data, so it must stay in place for as long as the share handle exists.
struct HttpTransport::Shared {
    explicit Shared(HttpTransportOptions opts) : options(std::move(opts)) {
        global_init();
        share = curl_share_init();
        // Without a share handle transfers still work; `perform` then skips the option and each
        // one uses its own caches.
        if (!share) return;
        // The lock callbacks are installed before any data is shared, since transfers on several
        // threads reach these caches at once.
        curl_share_setopt(share, CURLSHOPT_LOCKFUNC, &Shared::lock);
        curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, &Shared::unlock);
        curl_share_setopt(share, CURLSHOPT_USERDATA, this);
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
    }
    ~Shared() {
        // Runs before the members are destroyed, so the mutexes still exist if curl locks during
        // cleanup.
        if (share) curl_share_cleanup(share);
    }

    static void lock(CURL*, curl_lock_data data, curl_lock_access, void* user) {
        // Each kind of shared data gets its own mutex, so a DNS lookup does not wait for the
        // connection pool; the modulo keeps the index inside the array. `unlock` must compute the
        // same index.
        static_cast<Shared*>(user)->locks[static_cast<std::size_t>(data) % kLocks].lock();
    }
    static void unlock(CURL*, curl_lock_data data, void* user) {
        static_cast<Shared*>(user)->locks[static_cast<std::size_t>(data) % kLocks].unlock();
    }

    tl::expected<HttpResponse, HttpError> perform(const HttpRequest& request, const std::atomic<bool>* cancel) const;

    static constexpr std::size_t kLocks = 16;
    HttpTransportOptions options;
    CURLSH* share = nullptr;
    mutable std::array<std::mutex, kLocks> locks;
};

// Checks come first and touch no network, then the handle is set up, run and read out. curl stores
// pointers to `transfer`, the error buffer, the header list and the request's body, so all of them
// must stay alive and unmoved until `curl_easy_perform` returns.
tl::expected<HttpResponse, HttpError> HttpTransport::Shared::perform(const HttpRequest& request,
                                                                     const std::atomic<bool>* cancel) const {
    auto url = parse_url(request.url);
    if (!url) return tl::unexpected(HttpError{HttpError::Kind::invalid_request, url.error()});
    if (url->scheme != "http" && url->scheme != "https") {
        return tl::unexpected(
            HttpError{HttpError::Kind::invalid_request, fmt::format("unsupported URL scheme \"{}\"", url->scheme)});
    }
    const bool secret = carries_secret(request);
    const bool loopback = is_loopback_host(url->host);
    if (secret && url->scheme == "http" && !loopback) {
        return tl::unexpected(
            HttpError{HttpError::Kind::insecure, fmt::format("refusing to send credentials over plain http to {}", url->host)});
    }

    std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    if (!easy) return tl::unexpected(HttpError{HttpError::Kind::other, "could not create a transfer"});
    CURL* e = easy.get();
    Transfer transfer;
    transfer.following = request.follow_redirects;
    transfer.cancel = cancel;
    transfer.request = &request;
    char error_text[CURL_ERROR_SIZE] = {};

    curl_easy_setopt(e, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    // A credentialed request to a remote host may not be redirected down to http; curl then fails
    // the transfer instead of following.
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, secret && !loopback ? "https" : "http,https");
    // Keeps curl from using signals for its timeouts, which would be unsafe with transfers on
    // several threads.
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, error_text);
    curl_easy_setopt(e, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_2TLS));
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, request.follow_redirects ? 1L : 0L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, options.max_redirects);
    curl_easy_setopt(e, CURLOPT_MAXAGE_CONN, long(options.max_idle_connection_age.count()));
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, long(request.connect_timeout.value_or(options.connect_timeout).count()));
    // Bounds the whole transfer, connecting and reading the body included, so a long streamed body
    // needs a larger value.
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, long(request.timeout.value_or(options.timeout).count()));
    if (share) curl_easy_setopt(e, CURLOPT_SHARE, share);
    if (!options.ca_file.empty()) curl_easy_setopt(e, CURLOPT_CAINFO, options.ca_file.c_str());
    if (!options.user_agent.empty()) curl_easy_setopt(e, CURLOPT_USERAGENT, options.user_agent.c_str());
    // A body announced longer than the limit is refused before any of it is read.
    if (request.max_body_bytes) curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(*request.max_body_bytes));

    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &on_header);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &on_body);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &transfer);
    // Progress reporting is off by default, and without this line `on_progress` would not be
    // called and cancelling would have no effect.
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &on_progress);
    curl_easy_setopt(e, CURLOPT_XFERINFODATA, &transfer);

    // Method and body. POST keeps the usual redirect rule (a 303 turns it into a GET).
    if (request.method == "GET" && request.body.empty()) {
        curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    } else if (request.method == "HEAD") {
        curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
    } else {
        if (request.method == "POST") {
            curl_easy_setopt(e, CURLOPT_POST, 1L);
        } else {
            // Replaces only the method word; the body options below still make curl send the
            // request the way it sends a POST. A GET with a body also takes this path.
            curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, request.method.c_str());
        }
        // The explicit size lets a body contain zero bytes. curl does not copy the data, so
        // `request` has to outlive the transfer.
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.body.size()));
        curl_easy_setopt(e, CURLOPT_POSTFIELDS, request.body.data());
    }

    std::unique_ptr<curl_slist, ListDeleter> headers;
    auto add_header = [&](const HttpHeader& h) {
        // "Name;" is how an empty value is sent; "Name:" alone would remove the header.
        const std::string line = h.value.empty() ? h.name + ";" : h.name + ": " + h.value;
        curl_slist* next = curl_slist_append(headers.get(), line.c_str());
        // Appending to a non-empty list returns the same head, so `reset` alone would free the
        // list it is about to own. On failure `next` is null and the old list stays owned.
        if (next) {
            (void)headers.release();
            headers.reset(next);
        }
    };
    for (const auto& h : options.default_headers) {
        // The request's own header replaces a default of the same name in any case, rather than
        // being sent next to it.
        if (!find_header(request.headers, h.name)) add_header(h);
    }
    for (const auto& h : request.headers) add_header(h);
    if (!find_header(request.headers, "Expect")) {
        // No "100-continue" round trip before a body.
        curl_slist* next = curl_slist_append(headers.get(), "Expect:");
        if (next) {
            (void)headers.release();
            headers.reset(next);
        }
    }
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers.get());

    const CURLcode rc = curl_easy_perform(e);
    if (rc != CURLE_OK) {
        std::string message = error_text[0] ? std::string(error_text) : std::string(curl_easy_strerror(rc));
        // Tested first, because a cancelled transfer may have ended with some other code in the
        // meantime.
        if (cancel && cancel->load()) return tl::unexpected(HttpError{HttpError::Kind::cancelled, "request cancelled"});
        // Covers both ways to exceed the limit: the flag for bytes that arrived, the curl code for
        // an announced length. Either one implies a limit was set, so the dereference below holds.
        if (transfer.too_large || rc == CURLE_FILESIZE_EXCEEDED) {
            return tl::unexpected(HttpError{HttpError::Kind::too_large,
                                            fmt::format("the response body is larger than {} bytes", *request.max_body_bytes)});
        }
        // Once the final head is in, a timeout, a dropped connection or a sink returning false is
        // reported as a body failure. Too many redirects keeps its own kind.
        if (transfer.head_done && rc != CURLE_TOO_MANY_REDIRECTS) {
            return tl::unexpected(HttpError{HttpError::Kind::body, std::move(message)});
        }
        return tl::unexpected(HttpError{error_kind(rc), std::move(message)});
    }

    long status = 0;
    curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
    long version = 0;
    curl_easy_getinfo(e, CURLINFO_HTTP_VERSION, &version);
    char* effective = nullptr;
    curl_easy_getinfo(e, CURLINFO_EFFECTIVE_URL, &effective);

    HttpResponse response = std::move(transfer.response);
    response.status = static_cast<std::uint16_t>(status);
    response.version = version_text(version);
    // The effective URL belongs to the easy handle, so it is copied into the response before the
    // handle is freed on return.
    response.url = effective ? effective : request.url;
    return response;
}

HttpTransport::HttpTransport(HttpTransportOptions options) : HttpTransport(std::move(options), runtime::http_runtime()) {}

// The runtime is held by plain pointer and must outlive the calls to `send`.
HttpTransport::HttpTransport(HttpTransportOptions options, runtime::Runtime& runtime)
    : shared_(std::make_shared<Shared>(std::move(options))), runtime_(&runtime) {}

HttpTransport::~HttpTransport() = default;

const HttpTransportOptions& HttpTransport::options() const { return shared_->options; }

tl::expected<HttpResponse, HttpError> HttpTransport::send_blocking(HttpRequest request) const {
    return shared_->perform(request, nullptr);
}

// The flag and `Shared` are held jointly by this coroutine and the job, since the job can go on
// after the coroutine's frame is gone.
boost::asio::awaitable<tl::expected<HttpResponse, HttpError>> HttpTransport::send(HttpRequest request) const {
    auto shared = shared_;
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    // Set when this coroutine ends for any reason, cancellation included: the transfer then
    // stops at its next progress check instead of running on unobserved.
    struct CancelOnExit {
        std::shared_ptr<std::atomic<bool>> flag;
        // After a normal finish this store has no effect, as the transfer is already over.
        ~CancelOnExit() { flag->store(true); }
    } cancel_on_exit{cancel};
    // The request moves into the job because curl reads its URL and body from there during the
    // transfer.
    auto job = runtime_->spawn_blocking(
        [shared, cancel, request = std::move(request)] { return shared->perform(request, cancel.get()); });
    auto result = co_await job.join();
    // A failed join means the job gave no result at all; errors of the transfer itself arrive
    // inside `*result`.
    if (!result) co_return tl::unexpected(HttpError{HttpError::Kind::cancelled, result.error().message});
    co_return std::move(*result);
}

}  // namespace platform::net
