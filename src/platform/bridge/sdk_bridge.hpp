#pragma once
// The bridge to the advertising, attribution and event SDK: static calls by method name with text
// arguments, answered by a text result, and callback messages (method name, one text payload)
// delivered to the game's receiver. On a phone the other side is the SDK's platform class; here it is
// the desktop advert network (desktop_ad_network.hpp), so a phone build would only swap the backend.
// Records every call for the driver's `sdk.bridgeCalls` and offers `sdk.deliver`.
// Depends on: core (frame hooks), automation. Must never: deliver a message inside the call that
// caused it (messages wait for the next frame, as the phone's message pump does), or interpret a
// payload (that is the receiver's job).

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/connection.hpp"

namespace platform {

class AppContext;

/// Height of the SDK's banner in canvas pixels, across the whole canvas width: a 50 dp banner on a
/// 360 dp-wide portrait screen. The game keeps this strip free of its own controls while it shows.
inline constexpr float kBannerCanvasHeight = 100.0f;

/// One call made on the bridge.
struct BridgeCall {
    uint64_t seq = 0;               ///< counts from 1
    std::string method;             ///< bridge method name ("init", "showReward", ...)
    std::vector<std::string> args;  ///< arguments as texts
};

/// The other side of the bridge.
class SdkBackend {
public:
    virtual ~SdkBackend() = default;
    /// Handles a call; returns its result as text ("" for calls without one, "true"/"false" for booleans).
    virtual std::string call(const std::string& method, const std::vector<std::string>& args) = 0;
};

/// The run's bridge; a service of the context.
class SdkBridge {
public:
    /// Receives callback messages: method name and payload, on the main thread.
    using Receiver = std::function<void(const std::string& method, const std::string& payload)>;

    explicit SdkBridge(AppContext& ctx);
    ~SdkBridge();
    SdkBridge(const SdkBridge&) = delete;
    SdkBridge& operator=(const SdkBridge&) = delete;

    /// Calls `method` with `args` on the backend (the desktop advert network unless replaced).
    std::string call(std::string_view method, std::vector<std::string> args = {});
    /// Calls a boolean method; true when the backend answered "true".
    bool call_bool(std::string_view method) { return call(method) == "true"; }
    /// Replaces the backend (owned by the bridge from then on).
    void set_backend(std::unique_ptr<SdkBackend> backend) { backend_ = std::move(backend); }
    /// The backend.
    SdkBackend& backend() { return *backend_; }

    /// The receiver of callback messages (the SDK object's "NativeInternalObject"); unset drops them.
    void set_receiver(Receiver r) { receiver_ = std::move(r); }
    /// Queues a message from the SDK side; it reaches the receiver at the start of the next frame.
    void send_message(std::string method, std::string payload);
    /// Hands a message to the receiver now (the driver's `sdk.deliver`).
    void deliver_now(const std::string& method, const std::string& payload);
    /// Messages still waiting for the next frame.
    size_t queued_messages() const { return queued_.size(); }

    /// Calls with a sequence number above `since`, oldest first (the last 10000 are kept).
    std::vector<BridgeCall> calls_since(uint64_t since) const;

private:
    void before_frame();

    AppContext& ctx_;
    std::unique_ptr<SdkBackend> backend_;
    Receiver receiver_;
    std::deque<std::pair<std::string, std::string>> queued_;
    std::deque<BridgeCall> calls_;
    uint64_t next_seq_ = 1;
    Connection hook_;
};

}  // namespace platform
