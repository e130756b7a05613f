#include "platform/http/http_client.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include <curl/curl.h>

#include "platform/log/log.hpp"

namespace platform {
namespace {

constexpr size_t kRequestLogSize = 4096;
// Loopback never goes through a proxy, whatever the environment says.
constexpr const char* kNoProxy = "localhost,127.0.0.1,::1";

void global_init_once() {
    static std::once_flag once;
    std::call_once(once, [] {
        // Never cleaned up: other users of libcurl in the process may still need it at exit.
        if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) log_error("http: curl_global_init failed");
    });
}

struct Transfer {
    RequestId id;
    uint64_t owner = 0;
    std::string method;
    std::string url;
    std::string body;  // CURLOPT_POSTFIELDS does not copy: it must live as long as the transfer
    double timeout_s = 0;
    HttpCallback on_done;
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    char errbuf[CURL_ERROR_SIZE] = {};
    HttpResponse response;

    ~Transfer() {
        if (easy) curl_easy_cleanup(easy);
        if (headers) curl_slist_free_all(headers);
    }
};

size_t on_write(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    t->response.body.append(data, size * count);
    return size * count;
}

}  // namespace

struct HttpClient::Impl {
    CURLM* multi = nullptr;
    std::thread::id thread = std::this_thread::get_id();
    uint64_t next_id = 1;
    uint64_t next_seq = 1;
    bool closed = false;
    bool polling = false;  // inside poll(): a nested poll would lose the outer batch
    std::unordered_map<uint64_t, std::unique_ptr<Transfer>> running;
    std::deque<std::unique_ptr<Transfer>> finished;  // ended, callback not yet run
    std::unordered_set<uint64_t> delivering;         // taken by the current poll, not yet called
    std::unordered_map<uint64_t, uint64_t> delivering_owner;  // id -> owner tag, for the current poll
    std::deque<RequestRecord> log;

    Impl() {
        global_init_once();
        multi = curl_multi_init();
        VM_ASSERT(multi != nullptr, "curl_multi_init failed: is libcurl usable in this process?");
    }
    ~Impl() { shutdown(); }

    void check_thread() const {
        VM_ASSERT(std::this_thread::get_id() == thread,
                  "HttpClient is single-threaded: call it from the thread that created it");
    }

    void shutdown() {
        if (closed) return;
        closed = true;
        for (auto& [id, t] : running) curl_multi_remove_handle(multi, t->easy);
        running.clear();
        finished.clear();
        delivering.clear();
        curl_multi_cleanup(multi);
        multi = nullptr;
    }

    void record(const Transfer& t, long status, int curl_code) {
        log.push_back(RequestRecord{.seq = next_seq++, .method = t.method, .url = t.url, .status = status,
                                    .curl_code = curl_code, .timeout_s = t.timeout_s});
        while (log.size() > kRequestLogSize) log.pop_front();
    }

    RequestId start(uint64_t owner, const char* method, const std::string& url, std::string body,
                    const HttpHeaders& headers, HttpOptions options, HttpCallback on_done) {
        check_thread();
        VM_ASSERT(!closed, "HttpClient used after it was destroyed");
        VM_ASSERT(on_done != nullptr, "an HTTP request needs a completion callback");
        VM_ASSERT(std::isfinite(options.timeout_s) && options.timeout_s > 0, "time-out must be positive seconds");

        auto t = std::make_unique<Transfer>();
        t->id = RequestId{next_id++};
        t->owner = owner;
        t->method = method;
        t->url = url;
        t->body = std::move(body);
        t->timeout_s = options.timeout_s;
        t->on_done = std::move(on_done);
        t->response.id = t->id;
        const RequestId id = t->id;

        t->easy = curl_easy_init();
        if (!t->easy) {
            fail_now(std::move(t), CURLE_FAILED_INIT, "curl_easy_init failed");
            return id;
        }
        CURL* e = t->easy;
        // 0 ms would mean "no time-out" to libcurl.
        const long timeout_ms = std::max(1L, long(std::llround(options.timeout_s * 1000.0)));
        curl_easy_setopt(e, CURLOPT_URL, t->url.c_str());
        curl_easy_setopt(e, CURLOPT_PRIVATE, t.get());
        curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &on_write);
        curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
        curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->errbuf);
        curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, timeout_ms);
        curl_easy_setopt(e, CURLOPT_NOPROXY, kNoProxy);
        // Addresses come from settings: only web protocols, never file:// or others.
        curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(e, CURLOPT_USERAGENT, "velmora/0.1");

        for (const auto& [name, value] : headers) {
            const std::string line = name + ": " + value;
            if (auto* grown = curl_slist_append(t->headers, line.c_str())) t->headers = grown;
        }
        if (t->method == "POST") {
            // No "Expect: 100-continue" round trip: the servers we talk to answer at once.
            if (auto* grown = curl_slist_append(t->headers, "Expect:")) t->headers = grown;
            curl_easy_setopt(e, CURLOPT_POST, 1L);
            curl_easy_setopt(e, CURLOPT_POSTFIELDS, t->body.data());
            curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(t->body.size()));
        } else {
            curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
        }
        if (t->headers) curl_easy_setopt(e, CURLOPT_HTTPHEADER, t->headers);

        const CURLMcode added = curl_multi_add_handle(multi, e);
        if (added != CURLM_OK) {
            fail_now(std::move(t), CURLE_FAILED_INIT, curl_multi_strerror(added));
            return id;
        }
        running.emplace(id.value, std::move(t));
        return id;
    }

    // A request that could not even start still reports through a later poll, never synchronously,
    // so callers see the same order of events either way.
    void fail_now(std::unique_ptr<Transfer> t, int code, const std::string& text) {
        log_warnf("http: {} {} could not start: {}", t->method, t->url, text);
        t->response.curl_code = code;
        t->response.error = text;
        record(*t, 0, code);
        finished.push_back(std::move(t));
    }

    // Runs one transfer step and moves every ended transfer to `finished`.
    void step() {
        if (closed) return;
        int still_running = 0;
        curl_multi_perform(multi, &still_running);
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
            if (msg->msg != CURLMSG_DONE) continue;
            Transfer* raw = nullptr;
            curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &raw);
            const CURLcode code = msg->data.result;
            auto it = raw ? running.find(raw->id.value) : running.end();
            if (it == running.end()) {
                curl_multi_remove_handle(multi, msg->easy_handle);
                continue;
            }
            std::unique_ptr<Transfer> t = std::move(it->second);
            running.erase(it);
            curl_multi_remove_handle(multi, t->easy);

            long status = 0;
            curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
            t->response.curl_code = int(code);
            t->response.status = code == CURLE_OK ? status : 0;
            if (code != CURLE_OK) {
                t->response.error = t->errbuf[0] ? std::string(t->errbuf) : std::string(curl_easy_strerror(code));
                log_warnf("http: {} {} failed: {} ({})", t->method, t->url, t->response.error, int(code));
            } else if (status >= 400) {
                t->response.error = "HTTP " + std::to_string(status);
                log_warnf("http: {} {} answered {}", t->method, t->url, status);
            }
            record(*t, t->response.status, t->response.curl_code);
            finished.push_back(std::move(t));
        }
    }

    void cancel(uint64_t id) {
        if (closed) return;
        delivering.erase(id);
        if (auto it = running.find(id); it != running.end()) {
            curl_multi_remove_handle(multi, it->second->easy);
            record(*it->second, 0, -1);
            running.erase(it);
            return;
        }
        auto it = std::find_if(finished.begin(), finished.end(), [&](const auto& t) { return t->id.value == id; });
        if (it != finished.end()) finished.erase(it);
    }

    void cancel_owner(uint64_t owner) {
        if (closed || owner == 0) return;
        std::vector<uint64_t> ids;
        for (const auto& [id, t] : running)
            if (t->owner == owner) ids.push_back(id);
        for (const auto& t : finished)
            if (t->owner == owner) ids.push_back(t->id.value);
        for (uint64_t id : ids) cancel(id);
        // Transfers already taken by a running poll are dropped through `delivering`.
        for (const auto& [id, own] : delivering_owner)
            if (own == owner) delivering.erase(id);
    }
};

HttpClient::HttpClient() : impl_(std::make_shared<Impl>()) {}

HttpClient::~HttpClient() {
    // A poll that is running a callback keeps the state alive; shutting down here makes it stop.
    impl_->shutdown();
}

RequestId HttpClient::get(const std::string& url, HttpOptions options, HttpCallback on_done) {
    return impl_->start(0, "GET", url, {}, {}, options, std::move(on_done));
}

RequestId HttpClient::post(const std::string& url, std::string body, const HttpHeaders& headers,
                           HttpOptions options, HttpCallback on_done) {
    return impl_->start(0, "POST", url, std::move(body), headers, options, std::move(on_done));
}

int HttpClient::poll() {
    std::shared_ptr<Impl> self = impl_;  // a callback may destroy this client
    self->check_thread();
    VM_ASSERT(!self->polling, "HttpClient::poll() called from an HTTP callback; start requests instead");
    if (self->closed) return 0;
    self->step();
    self->polling = true;

    // Collect first, then call: callbacks may start, cancel or finish other requests.
    std::deque<std::unique_ptr<Transfer>> batch;
    batch.swap(self->finished);
    for (const auto& t : batch) {
        self->delivering.insert(t->id.value);
        self->delivering_owner[t->id.value] = t->owner;
    }
    int called = 0;
    for (auto& t : batch) {
        if (self->closed) break;
        if (self->delivering.erase(t->id.value) == 0) continue;  // cancelled by an earlier callback
        self->delivering_owner.erase(t->id.value);
        HttpCallback cb = std::move(t->on_done);
        const HttpResponse response = std::move(t->response);
        t.reset();  // the easy handle goes before the callback, which may start many more
        try {
            cb(response);
        } catch (const std::exception& e) {
            log_errorf("http: completion callback threw: {}", e.what());
        } catch (...) {
            log_error("http: completion callback threw a non-standard exception");
        }
        ++called;
    }
    self->delivering.clear();
    self->delivering_owner.clear();
    self->polling = false;
    return called;
}

bool HttpClient::wait_all(double max_seconds) {
    std::shared_ptr<Impl> self = impl_;
    self->check_thread();
    using clock = std::chrono::steady_clock;
    const auto deadline = clock::now() + std::chrono::duration<double>(std::max(0.0, max_seconds));
    while (!self->closed) {
        self->step();
        if (self->running.empty()) return true;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now()).count();
        if (left <= 0) return false;
        curl_multi_poll(self->multi, nullptr, 0, int(std::min<long long>(left, 50)), nullptr);
    }
    return true;
}

size_t HttpClient::in_flight() const { return impl_->running.size() + impl_->finished.size() + impl_->delivering.size(); }

size_t HttpClient::running() const { return impl_->running.size(); }

void HttpClient::cancel(RequestId id) {
    impl_->check_thread();
    impl_->cancel(id.value);
}

void HttpClient::cancel_owner(uint64_t owner_tag) {
    impl_->check_thread();
    impl_->cancel_owner(owner_tag);
}

std::vector<RequestRecord> HttpClient::requests_since(uint64_t since) const {
    std::vector<RequestRecord> out;
    for (const auto& r : impl_->log)
        if (r.seq > since) out.push_back(r);
    return out;
}

namespace {
uint64_t next_owner_tag() {
    // Each thread-current context (the economy simulator runs one per worker) makes owners on
    // its own thread; tags must still never repeat.
    static std::atomic<uint64_t> tag{0};
    return tag.fetch_add(1, std::memory_order_relaxed) + 1;
}
}  // namespace

HttpOwner::HttpOwner(HttpClient& client) : impl_(client.impl_), tag_(next_owner_tag()) {}

HttpOwner::~HttpOwner() { cancel_all(); }

RequestId HttpOwner::get(const std::string& url, HttpOptions options, HttpCallback on_done) {
    auto impl = impl_.lock();
    VM_ASSERT(impl && !impl->closed, "HttpOwner used after its HttpClient was destroyed");
    return impl->start(tag_, "GET", url, {}, {}, options, std::move(on_done));
}

RequestId HttpOwner::post(const std::string& url, std::string body, const HttpHeaders& headers,
                          HttpOptions options, HttpCallback on_done) {
    auto impl = impl_.lock();
    VM_ASSERT(impl && !impl->closed, "HttpOwner used after its HttpClient was destroyed");
    return impl->start(tag_, "POST", url, std::move(body), headers, options, std::move(on_done));
}

void HttpOwner::cancel_all() {
    if (auto impl = impl_.lock()) impl->cancel_owner(tag_);
}

}  // namespace platform
