#include "platform/http/http_client.hpp"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <curl/curl.h>
#include <httplib.h>

#include "platform/log/log.hpp"

using namespace platform;
using namespace std::chrono_literals;

namespace {

// A real HTTP server on 127.0.0.1 with an ephemeral port and a few canned routes.
class TestServer {
public:
    TestServer() {
        server_.Get("/ok", [](const httplib::Request&, httplib::Response& res) { res.set_content("hello", "text/plain"); });
        server_.Get("/fail", [](const httplib::Request&, httplib::Response& res) {
            res.status = 500;
            res.set_content("boom", "text/plain");
        });
        server_.Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(req.body, "text/plain");
        });
        // Holds the reply until the test releases it (or the server stops), to make a stall.
        server_.Get("/stall", [this](const httplib::Request&, httplib::Response& res) {
            std::unique_lock lock(mutex_);
            cv_.wait_for(lock, 3s, [this] { return released_; });
            res.set_content("late", "text/plain");
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::sleep_for(1ms);
    }
    ~TestServer() {
        release();
        server_.stop();
        thread_.join();
    }
    void release() {
        {
            std::lock_guard lock(mutex_);
            released_ = true;
        }
        cv_.notify_all();
    }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable cv_;
    bool released_ = false;
};

// A raw TCP listener that answers the first request with a broken reply, for faults that a proper
// HTTP server will not produce.
class RawServer {
public:
    enum class Fault { Truncated, Reset };

    explicit RawServer(Fault fault) {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = 0;
        ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(listener_, 4);
        socklen_t len = sizeof addr;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        thread_ = std::thread([this, fault] {
            const int c = ::accept(listener_, nullptr, nullptr);
            if (c < 0) return;
            std::string request;
            char buf[4096];
            while (request.find("\r\n\r\n") == std::string::npos) {
                const ssize_t n = ::recv(c, buf, sizeof buf, 0);
                if (n <= 0) break;
                request.append(buf, size_t(n));
            }
            if (fault == Fault::Truncated) {
                const std::string reply = "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nshort";
                ::send(c, reply.data(), reply.size(), MSG_NOSIGNAL);
            } else {
                linger lg{1, 0};  // close with RST instead of FIN
                ::setsockopt(c, SOL_SOCKET, SO_LINGER, &lg, sizeof lg);
            }
            ::close(c);
        });
    }
    ~RawServer() {
        ::shutdown(listener_, SHUT_RDWR);
        ::close(listener_);
        thread_.join();
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/x"; }

private:
    int listener_ = -1;
    int port_ = 0;
    std::thread thread_;
};

// A port on which nothing listens: bound once to learn a free number, then closed.
int refused_port() {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(s);
    return ntohs(addr.sin_port);
}

// Runs one request to its end and returns what the callback saw.
HttpResponse run_get(HttpClient& client, const std::string& url, HttpOptions options = {.timeout_s = 5}) {
    HttpResponse seen;
    int calls = 0;
    client.get(url, options, [&](const HttpResponse& r) {
        seen = r;
        ++calls;
    });
    EXPECT_TRUE(client.wait_all(10));
    EXPECT_EQ(client.poll(), 1);
    EXPECT_EQ(calls, 1);
    return seen;
}

class HttpClientTest : public ::testing::Test {
protected:
    QuietLog quiet_;  // failures below log warnings on purpose
    TestServer server_;
    HttpClient client_;
};

}  // namespace

TEST_F(HttpClientTest, OutcomesOfAGet) {
    const HttpResponse ok = run_get(client_, server_.url("/ok"));
    EXPECT_TRUE(ok.ok());
    EXPECT_EQ(ok.status, 200);
    EXPECT_EQ(ok.curl_code, CURLE_OK);
    EXPECT_EQ(ok.error, "");
    EXPECT_EQ(ok.body, "hello");

    // An error status is a completed transfer with that status.
    const HttpResponse fail = run_get(client_, server_.url("/fail"));
    EXPECT_FALSE(fail.ok());
    EXPECT_EQ(fail.status, 500);
    EXPECT_EQ(fail.curl_code, CURLE_OK);
    EXPECT_EQ(fail.error, "HTTP 500");
    EXPECT_EQ(fail.body, "boom");

    const HttpResponse refused =
        run_get(client_, "http://127.0.0.1:" + std::to_string(refused_port()) + "/ok");
    EXPECT_EQ(refused.status, 0);
    EXPECT_EQ(refused.curl_code, CURLE_COULDNT_CONNECT);
    EXPECT_FALSE(refused.error.empty());
}

TEST_F(HttpClientTest, StallEndsAtTheTimeOutInRealTime) {
    const auto start = std::chrono::steady_clock::now();
    const HttpResponse r = run_get(client_, server_.url("/stall"), {.timeout_s = 0.3});
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(r.curl_code, CURLE_OPERATION_TIMEDOUT);
    EXPECT_EQ(r.status, 0);
    EXPECT_FALSE(r.error.empty());
    EXPECT_GE(waited, 250ms) << "the time-out must not fire early";
}

TEST_F(HttpClientTest, BrokenRepliesAreFailures) {
    {
        RawServer raw(RawServer::Fault::Truncated);
        const HttpResponse r = run_get(client_, raw.url());
        EXPECT_EQ(r.curl_code, CURLE_PARTIAL_FILE);
        EXPECT_EQ(r.status, 0);
        EXPECT_FALSE(r.ok());
        EXPECT_EQ(r.body, "short") << "the partial body is kept for diagnosis";
    }
    {
        RawServer raw(RawServer::Fault::Reset);
        const HttpResponse r = run_get(client_, raw.url());
        EXPECT_NE(r.curl_code, CURLE_OK);
        EXPECT_EQ(r.status, 0);
        EXPECT_FALSE(r.error.empty());
    }
}

TEST_F(HttpClientTest, PostSendsBodyAndHeadersWithoutExpect) {
    std::string body(200 * 1024, 'b');  // big enough that libcurl would ask for 100-continue
    body += "end";
    HttpResponse seen;
    client_.post(server_.url("/echo"), body, {{"Content-Type", "text/plain"}}, {.timeout_s = 5},
                 [&](const HttpResponse& r) { seen = r; });
    body.assign("overwritten");  // the client keeps its own copy
    ASSERT_TRUE(client_.wait_all(10));
    ASSERT_EQ(client_.poll(), 1);
    EXPECT_EQ(seen.status, 200);
    EXPECT_EQ(seen.body.size(), 200u * 1024 + 3);
    EXPECT_EQ(seen.body.substr(seen.body.size() - 3), "end");
}

TEST_F(HttpClientTest, PostHeadersArriveAsSent) {
    std::string content_type, had_expect;
    httplib::Server probe;
    probe.Post("/probe", [&](const httplib::Request& req, httplib::Response& res) {
        content_type = req.get_header_value("Content-Type");
        had_expect = req.has_header("Expect") ? "yes" : "no";
        res.set_content(req.body, "text/plain");
    });
    const int port = probe.bind_to_any_port("127.0.0.1");
    std::thread t([&] { probe.listen_after_bind(); });
    while (!probe.is_running()) std::this_thread::sleep_for(1ms);

    HttpResponse seen;
    {
        // Its own client, closed before the server stops: an idle keep-alive connection would hold
        // the server's stop for its keep-alive time-out.
        HttpClient client;
        client.post("http://127.0.0.1:" + std::to_string(port) + "/probe", std::string(4096, 'q'),
                    {{"Content-Type", "text/plain"}}, [&](const HttpResponse& r) { seen = r; });
        EXPECT_TRUE(client.wait_all(10));
        client.poll();
    }
    probe.stop();
    t.join();
    EXPECT_EQ(seen.status, 200);
    EXPECT_EQ(seen.body, std::string(4096, 'q'));
    EXPECT_EQ(content_type, "text/plain");
    EXPECT_EQ(had_expect, "no");
}

TEST_F(HttpClientTest, DefaultTimeOutsAreFiveAndFifteenSeconds) {
    EXPECT_EQ(HttpOptions{}.timeout_s, 5.0);
    client_.get(server_.url("/ok"), [](const HttpResponse&) {});
    client_.post(server_.url("/echo"), "x", {}, [](const HttpResponse&) {});
    ASSERT_TRUE(client_.wait_all(10));
    client_.poll();
    const auto log = client_.requests_since(0);
    ASSERT_EQ(log.size(), 2u);
    for (const auto& r : log) EXPECT_EQ(r.timeout_s, r.method == "GET" ? 5.0 : 15.0) << r.method;
}

TEST_F(HttpClientTest, WaitAllDrivesTransfersButDeliversNothing) {
    int calls = 0;
    auto count = [&](const HttpResponse&) { ++calls; };
    client_.get(server_.url("/ok"), count);
    client_.get(server_.url("/fail"), count);
    client_.get(server_.url("/stall"), {.timeout_s = 0.3}, count);
    EXPECT_EQ(client_.in_flight(), 3u);

    EXPECT_TRUE(client_.wait_all(10));
    EXPECT_EQ(client_.running(), 0u);
    EXPECT_EQ(client_.in_flight(), 3u) << "ended but not yet delivered";
    EXPECT_EQ(calls, 0) << "wait_all never runs callbacks";

    EXPECT_EQ(client_.poll(), 3);
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(client_.in_flight(), 0u);
    EXPECT_EQ(client_.poll(), 0);
}

TEST_F(HttpClientTest, WaitAllGivesUpAfterItsLimit) {
    int calls = 0;
    const RequestId id = client_.get(server_.url("/stall"), {.timeout_s = 10}, [&](const HttpResponse&) { ++calls; });
    EXPECT_FALSE(client_.wait_all(0.2));
    EXPECT_EQ(client_.running(), 1u);
    client_.cancel(id);
    EXPECT_EQ(client_.in_flight(), 0u);
    server_.release();
    EXPECT_TRUE(client_.wait_all(1));
    client_.poll();
    EXPECT_EQ(calls, 0) << "a cancelled request never calls back";
    const auto log = client_.requests_since(0);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].curl_code, -1);
}

TEST_F(HttpClientTest, CallbacksMayStartAndCancelRequests) {
    // A callback starts a new request: it runs on a later poll, never inside the current one.
    int second_calls = 0;
    client_.get(server_.url("/ok"), [&](const HttpResponse&) {
        client_.get(server_.url("/ok"), [&](const HttpResponse& r) {
            EXPECT_EQ(r.status, 200);
            ++second_calls;
        });
    });
    ASSERT_TRUE(client_.wait_all(10));
    EXPECT_EQ(client_.poll(), 1);
    EXPECT_EQ(second_calls, 0);
    EXPECT_EQ(client_.in_flight(), 1u);
    ASSERT_TRUE(client_.wait_all(10));
    EXPECT_EQ(client_.poll(), 1);
    EXPECT_EQ(second_calls, 1);

    // Two requests end in the same poll; whichever is called first cancels the other.
    RequestId a, b;
    int calls = 0;
    a = client_.get(server_.url("/ok"), [&](const HttpResponse&) { ++calls; client_.cancel(b); });
    b = client_.get(server_.url("/ok"), [&](const HttpResponse&) { ++calls; client_.cancel(a); });
    ASSERT_TRUE(client_.wait_all(10));
    EXPECT_EQ(client_.poll(), 1);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(client_.in_flight(), 0u);
}

TEST_F(HttpClientTest, DestroyedOwnerNeverGetsACallback) {
    int owned_calls = 0;
    auto owner = std::make_unique<HttpOwner>(client_);
    owner->get(server_.url("/ok"), [&](const HttpResponse&) { ++owned_calls; });
    owner->post(server_.url("/echo"), "x", {}, [&](const HttpResponse&) { ++owned_calls; });
    owner.reset();  // before the transfers even ran
    EXPECT_EQ(client_.in_flight(), 0u);

    // Destroyed from a callback of the same batch, after its transfers already ended.
    owner = std::make_unique<HttpOwner>(client_);
    client_.get(server_.url("/ok"), [&](const HttpResponse&) { owner.reset(); });
    ASSERT_TRUE(client_.wait_all(10));  // the unowned request ends first: it was started first
    owner->get(server_.url("/ok"), [&](const HttpResponse&) { ++owned_calls; });
    ASSERT_TRUE(client_.wait_all(10));
    client_.poll();
    EXPECT_EQ(owned_calls, 0);
    EXPECT_EQ(client_.in_flight(), 0u);

    // An owner may outlive its client.
    auto client = std::make_unique<HttpClient>();
    HttpOwner late(*client);
    late.get(server_.url("/ok"), [&](const HttpResponse&) { ++owned_calls; });
    client.reset();
    late.cancel_all();
    EXPECT_EQ(owned_calls, 0);
}

TEST_F(HttpClientTest, ClientDestroyedInsideItsOwnCallback) {
    auto client = std::make_unique<HttpClient>();
    int calls = 0;
    for (int i = 0; i < 3; ++i)
        client->get(server_.url("/ok"), [&](const HttpResponse&) {
            ++calls;
            client.reset();
        });
    ASSERT_TRUE(client->wait_all(10));
    client->poll();  // the first callback destroys the client; the rest must not run
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(client, nullptr);
}

TEST_F(HttpClientTest, OnlyWebProtocolsAndNeverASynchronousCallback) {
    int calls = 0;
    HttpResponse seen;
    client_.get("file:///etc/passwd", [&](const HttpResponse& r) {
        ++calls;
        seen = r;
    });
    EXPECT_EQ(calls, 0) << "even an immediate failure is delivered by poll";
    client_.wait_all(5);
    client_.poll();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(seen.curl_code, CURLE_UNSUPPORTED_PROTOCOL);
    EXPECT_EQ(seen.body, "");
}

TEST_F(HttpClientTest, RequestLogForTheDriver) {
    run_get(client_, server_.url("/ok"));
    run_get(client_, server_.url("/fail"));
    HttpResponse ignored;
    client_.post(server_.url("/echo"), "x", {}, [&](const HttpResponse& r) { ignored = r; });
    client_.wait_all(5);
    client_.poll();

    const auto all = client_.requests_since(0);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].seq, 1u);
    EXPECT_EQ(all[0].method, "GET");
    EXPECT_EQ(all[0].url, server_.url("/ok"));
    EXPECT_EQ(all[0].status, 200);
    EXPECT_EQ(all[1].status, 500);
    EXPECT_EQ(all[2].method, "POST");
    EXPECT_EQ(all[2].seq, 3u);

    const auto later = client_.requests_since(2);
    ASSERT_EQ(later.size(), 1u);
    EXPECT_EQ(later[0].seq, 3u);
    EXPECT_TRUE(client_.requests_since(3).empty());
}
