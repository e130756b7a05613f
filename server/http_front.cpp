#include "server/http_front.hpp"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <map>
#include <mutex>
#include <thread>
#include <utility>  // before Asio: Boost 1.74 uses std::exchange without including it

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "platform/log/log.hpp"

namespace server {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

const std::string* HttpRequest::header(std::string_view name) const {
    for (const auto& [n, v] : headers)
        if (beast::iequals(beast::string_view(n.data(), n.size()), beast::string_view(name.data(), name.size()))) return &v;
    return nullptr;
}

void HttpRoutes::add(const std::string& method, const std::string& path, HttpHandler handler) {
    bool known = false;
    assert(find(method, path, known) == nullptr && "route registered twice");
    (void)known;
    routes_.push_back(Route{method, path, std::move(handler)});
}

const HttpHandler* HttpRoutes::find(const std::string& method, const std::string& path, bool& path_known) const {
    path_known = false;
    for (const auto& r : routes_) {
        if (r.path != path) continue;
        path_known = true;
        if (r.method == method) return &r.handler;
    }
    return nullptr;
}

struct HttpFront::Impl {
    HttpRoutes routes;
    HttpLimits limits;
    // Counters before the event loop: sessions that the loop still owns when it is destroyed
    // release their slots here.
    std::mutex peers_mutex;
    std::map<std::string, int> per_address;
    int total = 0;
    std::atomic<int> answering{0};
    std::atomic<uint64_t> refused{0};
    // One event loop per I/O thread: a connection stays on the loop that accepted it, so its
    // handlers never hop between threads (no locks, no wake-ups of other threads on the way).
    std::vector<std::unique_ptr<asio::io_context>> loops;
    std::vector<asio::executor_work_guard<asio::io_context::executor_type>> keep_running;
    std::unique_ptr<tcp::acceptor> acceptor;
    size_t next_loop = 0;
    std::vector<std::thread> threads;
    int port = 0;
    bool stopped = false;

    // Takes a slot for a new connection from `address`; false when the caps are reached.
    bool admit(const std::string& address) {
        std::lock_guard lock(peers_mutex);
        int& n = per_address[address];
        if (n >= limits.max_connections_per_address || total >= limits.max_connections) {
            if (n == 0) per_address.erase(address);
            return false;
        }
        ++n;
        ++total;
        return true;
    }

    void release(const std::string& address) {
        std::lock_guard lock(peers_mutex);
        auto it = per_address.find(address);
        if (it != per_address.end() && --it->second == 0) per_address.erase(it);
        --total;
    }

    void accept();
};

namespace {

http::status status_of(int code) { return static_cast<http::status>(code); }

// One connection: read a request within its deadlines, answer it, repeat while the peer keeps it.
class Session : public std::enable_shared_from_this<Session> {
public:
    Session(HttpFront::Impl& front, tcp::socket socket, std::string address)
        : front_(front), stream_(std::move(socket)), address_(std::move(address)) {}
    ~Session() { front_.release(address_); }

    void run() { read_request(); }

private:
    void read_request() {
        parser_.emplace();
        parser_->header_limit(static_cast<std::uint32_t>(front_.limits.max_header_bytes));
        parser_->body_limit(front_.limits.max_body_bytes);
        stream_.expires_after(front_.limits.header_deadline);
        http::async_read_header(stream_, buffer_, *parser_,
                                [self = shared_from_this()](beast::error_code ec, std::size_t) { self->on_header(ec); });
    }

    void on_header(beast::error_code ec) {
        if (ec) return fail(ec);
        if (parser_->is_done()) return on_body({});
        stream_.expires_after(front_.limits.body_deadline);
        http::async_read(stream_, buffer_, *parser_,
                         [self = shared_from_this()](beast::error_code e, std::size_t) { self->on_body(e); });
    }

    void on_body(beast::error_code ec) {
        if (ec) return fail(ec);
        const auto& req = parser_->get();
        HttpRequest request;
        request.method = std::string(req.method_string());
        const std::string_view target(req.target().data(), req.target().size());
        const auto question = target.find('?');
        request.path = std::string(target.substr(0, question));
        if (question != std::string_view::npos) request.query = std::string(target.substr(question + 1));
        for (const auto& field : req) request.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
        request.peer = address_;
        request.body = req.body();
        const bool keep = req.keep_alive();
        const unsigned version = req.version();
        parser_.reset();

        ++front_.answering;
        HttpReply reply;
        bool path_known = false;
        if (const HttpHandler* h = front_.routes.find(request.method, request.path, path_known)) {
            try {
                reply = (*h)(request);
            } catch (const std::exception& e) {
                platform::log_errorf("redeem-server: internal error on {}: {}", request.path, e.what());
                reply = HttpReply{500, "text/plain", "internal error\n"};
            } catch (...) {
                platform::log_errorf("redeem-server: internal error on {}", request.path);
                reply = HttpReply{500, "text/plain", "internal error\n"};
            }
        } else {
            reply = path_known ? HttpReply{405, "text/plain", "method not allowed\n"}
                               : HttpReply{404, "text/plain", "not found\n"};
        }
        write(std::move(reply), keep, version);
    }

    void write(HttpReply reply, bool keep, unsigned version) {
        auto res = std::make_shared<http::response<http::string_body>>(status_of(reply.status), version);
        res->set(http::field::content_type, reply.content_type);
        for (const auto& [name, value] : reply.headers) res->insert(name, value);
        res->keep_alive(keep);
        res->body() = std::move(reply.body);
        res->prepare_payload();
        stream_.expires_after(front_.limits.body_deadline);
        http::async_write(stream_, *res, [self = shared_from_this(), res](beast::error_code ec, std::size_t) {
            --self->front_.answering;
            if (ec) return self->fail(ec);
            if (!res->keep_alive()) return self->close();
            self->read_request();
        });
    }

    // A request that broke a limit gets its status before the connection closes; a peer that went
    // away or ran out of time is just closed.
    void fail(beast::error_code ec) {
        if (ec == http::error::body_limit) return refuse(413, "request body too large\n");
        if (ec == http::error::header_limit) return refuse(431, "request headers too large\n");
        if (ec == beast::error::timeout || ec == http::error::end_of_stream || ec == asio::error::eof ||
            ec == asio::error::connection_reset || ec == asio::error::operation_aborted)
            return close();
        if (ec.category() == http::make_error_code(http::error::bad_target).category()) return refuse(400, "malformed request\n");
        close();
    }

    void refuse(int status, const char* text) {
        if (answered_refusal_) return close();
        answered_refusal_ = true;
        ++front_.answering;
        write(HttpReply{status, "text/plain", text}, false, 11);
    }

    void close() {
        beast::error_code ignored;
        stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
        stream_.close();
    }

    HttpFront::Impl& front_;
    beast::tcp_stream stream_;
    std::string address_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    bool answered_refusal_ = false;
};

}  // namespace

void HttpFront::Impl::accept() {
    asio::io_context& loop = *loops[next_loop++ % loops.size()];
    acceptor->async_accept(loop, [this](beast::error_code ec, tcp::socket socket) {
        if (ec == asio::error::operation_aborted || !acceptor->is_open()) return;
        if (!ec) {
            beast::error_code peer_ec;
            const auto peer = socket.remote_endpoint(peer_ec);
            const std::string address = peer_ec ? std::string("?") : peer.address().to_string();
            if (admit(address)) {
                socket.set_option(tcp::no_delay(true), peer_ec);
                std::make_shared<Session>(*this, std::move(socket), address)->run();
            } else {
                // Logged sparingly: a flood of refusals must not become a flood of log lines.
                const uint64_t n = refused++;
                if (n % 1000 == 0)
                    platform::log_warnf("redeem-server: connection from {} refused: too many open connections "
                                        "({} refused so far)", address, n + 1);
                socket.close(peer_ec);
            }
        } else {
            // Out of descriptors and similar: keep accepting; the next attempt may succeed.
            platform::log_warnf("redeem-server: accept failed: {}", ec.message());
        }
        accept();
    });
}

HttpFront::HttpFront(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

HttpFront::~HttpFront() { stop(); }

std::unique_ptr<HttpFront> HttpFront::start(const std::string& host, int port, HttpRoutes routes, HttpLimits limits) {
    auto impl = std::make_unique<Impl>();
    impl->routes = std::move(routes);
    impl->limits = limits;
    beast::error_code ec;
    const auto address = asio::ip::make_address(host, ec);
    if (ec) {
        platform::log_errorf("redeem-server: '{}' is not an IP address: {}", host, ec.message());
        return nullptr;
    }
    const tcp::endpoint endpoint(address, static_cast<unsigned short>(port));
    int threads = limits.io_threads;
    if (threads <= 0) threads = std::clamp(int(std::thread::hardware_concurrency()) - 1, 2, 8);
    for (int i = 0; i < threads; ++i) {
        impl->loops.push_back(std::make_unique<asio::io_context>(1));
        impl->keep_running.push_back(asio::make_work_guard(*impl->loops.back()));
    }
    impl->acceptor = std::make_unique<tcp::acceptor>(*impl->loops.front());
    auto& acceptor = *impl->acceptor;
    acceptor.open(endpoint.protocol(), ec);
    // SO_REUSEADDR alone allows a quick restart; SO_REUSEPORT would let a second server bind the
    // same port and silently take half the orders.
    if (!ec) acceptor.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec) acceptor.bind(endpoint, ec);
    if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) {
        platform::log_errorf("redeem-server: cannot listen on {}:{}: {}", host, port, ec.message());
        return nullptr;
    }
    impl->port = acceptor.local_endpoint().port();
    impl->accept();
    for (auto& loop : impl->loops) impl->threads.emplace_back([l = loop.get()] { l->run(); });
    return std::unique_ptr<HttpFront>(new HttpFront(std::move(impl)));
}

int HttpFront::port() const { return impl_->port; }

int HttpFront::open_connections() const {
    std::lock_guard lock(impl_->peers_mutex);
    return impl_->total;
}

void HttpFront::stop() {
    if (!impl_ || impl_->stopped) return;
    impl_->stopped = true;
    asio::post(*impl_->loops.front(), [impl = impl_.get()] {
        beast::error_code ignored;
        impl->acceptor->close(ignored);
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (impl_->answering > 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    for (auto& loop : impl_->loops) loop->stop();
    for (auto& t : impl_->threads) t.join();
    impl_->threads.clear();
}

}  // namespace server
