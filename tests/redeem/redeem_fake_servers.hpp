#pragma once
// Loopback servers for faults the reference server cannot show: an httplib server whose routes the
// test writes, and a raw TCP listener that answers every request with a broken reply.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include <httplib.h>

namespace redeem_test {

/// A real HTTP server on 127.0.0.1 with routes given by the test. Stops when destroyed.
class FakeHttpServer {
public:
    using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;
    FakeHttpServer() = default;
    ~FakeHttpServer() { stop(); }
    FakeHttpServer(const FakeHttpServer&) = delete;
    FakeHttpServer& operator=(const FakeHttpServer&) = delete;

    /// Routes must be added before start().
    void post(const std::string& path, Handler h) { server_.Post(path, std::move(h)); }
    void get(const std::string& path, Handler h) { server_.Get(path, std::move(h)); }
    void start() {
        // One request per connection: an idle keep-alive connection would hold stop() for seconds.
        server_.set_keep_alive_max_count(1);
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    void stop() {
        if (!thread_.joinable()) return;
        server_.stop();
        thread_.join();
    }
    /// "http://127.0.0.1:<port>" without a trailing "/".
    std::string base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }

private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
};

/// Answers every connection with the same broken reply until destroyed.
class RawFaultServer {
public:
    enum class Fault {
        Truncated,  ///< a 200 whose body ends before its Content-Length
        Reset,      ///< the connection is reset (RST) after the request arrived
    };

    explicit RawFaultServer(Fault fault) {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(listener_, 16);
        socklen_t len = sizeof addr;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        thread_ = std::thread([this, fault] { serve(fault); });
    }
    ~RawFaultServer() {
        stop_ = true;
        thread_.join();
        ::close(listener_);
    }
    RawFaultServer(const RawFaultServer&) = delete;
    RawFaultServer& operator=(const RawFaultServer&) = delete;

    std::string base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    /// Connections answered so far.
    int served() const { return served_; }

private:
    void serve(Fault fault) {
        while (!stop_) {
            pollfd p{listener_, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            const int c = ::accept(listener_, nullptr, nullptr);
            if (c < 0) continue;
            std::string request;
            char buf[4096];
            while (request.find("\r\n\r\n") == std::string::npos) {
                const ssize_t n = ::recv(c, buf, sizeof buf, 0);
                if (n <= 0) break;
                request.append(buf, size_t(n));
            }
            if (fault == Fault::Truncated) {
                const std::string reply = "HTTP/1.1 200 OK\r\nContent-Length: 100\r\nConnection: close\r\n\r\nshort";
                ::send(c, reply.data(), reply.size(), MSG_NOSIGNAL);
            } else {
                linger lg{1, 0};  // close with RST instead of FIN
                ::setsockopt(c, SOL_SOCKET, SO_LINGER, &lg, sizeof lg);
            }
            ::close(c);
            ++served_;
        }
    }

    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> served_{0};
    std::thread thread_;
};

}  // namespace redeem_test
