#pragma once
// The context's network service: the one HttpClient of a run, polled at the start of every frame so
// that completions run on the main thread. In automation mode a frame first waits until every
// exchange in flight has completed or failed (time-outs still count real time), so an answer always
// arrives on the frame after its request, whatever the speed of the machine. Offers the driver's
// `net.requests` command.

#include "platform/core/connection.hpp"
#include "platform/http/http_client.hpp"

namespace platform {

class AppContext;

/// Owner of the run's HTTP client.
class Network {
public:
    explicit Network(AppContext& ctx);
    ~Network();
    Network(const Network&) = delete;
    Network& operator=(const Network&) = delete;

    /// The client; owned by this service.
    HttpClient& client() { return client_; }

private:
    void before_frame();

    AppContext& ctx_;
    HttpClient client_;
    Connection hook_;
};

}  // namespace platform
