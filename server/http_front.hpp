#pragma once
// The economy server's HTTP/1.1 front: event-driven on Boost.Asio/Beast, so a connection that sends
// slowly waits in the event loop and holds no thread. A few I/O threads read, run the route's
// handler on the complete request and write the reply. Every connection has a deadline for its
// request headers and one for its body; each peer address may hold a bounded number of
// connections, and the whole server a bounded number.
// Depends on: Boost.Asio/Beast, platform/log. Must never: run a handler on a request that did not
// arrive whole within its deadlines and limits, or block an I/O thread on a slow peer.

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace server {

/// A complete request as a handler sees it.
struct HttpRequest {
    /// "GET", "POST", ...
    std::string method;
    /// The request target without its query ("/timestamp").
    std::string path;
    /// The whole body, as bytes.
    std::string body;
    /// The request target's query, without the "?" (empty when there is none).
    std::string query;
    /// The request headers as sent (names as the peer wrote them).
    std::vector<std::pair<std::string, std::string>> headers;
    /// The peer's IP address as text ("127.0.0.1").
    std::string peer;

    /// The first header named `name` (compared without case), or nullptr.
    const std::string* header(std::string_view name) const;
};

/// A handler's answer.
struct HttpReply {
    /// HTTP status code.
    int status = 200;
    /// The reply's Content-Type.
    std::string content_type = "text/plain";
    /// The reply's body.
    std::string body;
    /// Further headers of the reply (Set-Cookie, Location, ...), in order.
    std::vector<std::pair<std::string, std::string>> headers = {};
};

/// A route's handler. Runs on an I/O thread, so it must be thread-safe and must not wait for long.
using HttpHandler = std::function<HttpReply(const HttpRequest&)>;

/// Bounds on what a peer may cost the server.
struct HttpLimits {
    /// From a connection's start (or its previous reply) to the end of the request headers.
    std::chrono::milliseconds header_deadline{5000};
    /// From the end of the headers to the end of the body, and for writing the reply.
    std::chrono::milliseconds body_deadline{10000};
    /// Largest request header block, in bytes (larger: 431).
    std::size_t max_header_bytes = 16 * 1024;
    /// Largest request body, in bytes (larger: 413).
    std::size_t max_body_bytes = 1 << 20;
    /// Open connections one peer address may hold; further ones are closed at once.
    int max_connections_per_address = 64;
    /// Open connections of the whole server; further ones are closed at once.
    int max_connections = 4096;
    /// I/O threads; 0 picks from the machine's cores (2 to 8).
    int io_threads = 0;
};

/// Routes and handlers; filled before the front starts and read-only afterwards.
class HttpRoutes {
public:
    /// Serves `method` `path` with `handler`. Asserts that the pair is new.
    void add(const std::string& method, const std::string& path, HttpHandler handler);
    /// The handler of `method` `path`, or nullptr. Sets `path_known` when another method serves it.
    const HttpHandler* find(const std::string& method, const std::string& path, bool& path_known) const;

private:
    struct Route {
        std::string method, path;
        HttpHandler handler;
    };
    std::vector<Route> routes_;
};

/// A listening front. Stops (and joins its threads) when destroyed.
class HttpFront {
public:
    /// Binds `host`:`port` (0: a free port) and starts serving `routes`. Nothing (logged) when it
    /// cannot listen. Owned by the caller.
    static std::unique_ptr<HttpFront> start(const std::string& host, int port, HttpRoutes routes, HttpLimits limits);
    /// Stops (see `stop`).
    ~HttpFront();
    HttpFront(const HttpFront&) = delete;
    HttpFront& operator=(const HttpFront&) = delete;

    /// The port actually bound.
    int port() const;
    /// Stops accepting, lets requests being answered finish (up to one second), closes every
    /// connection and joins the I/O threads. Idempotent.
    void stop();
    /// Connections open now (for tests and tools).
    int open_connections() const;

    /// The front's state (defined in the source file).
    struct Impl;

private:
    explicit HttpFront(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace server
