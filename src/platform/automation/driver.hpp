#pragma once
// The automation driver: one JSON object per input line, one JSON reply per line, in order. Built-in
// commands cover time, nodes, the store, logs, queries and the app's lifecycle; everything else is
// looked up in the current context's Automation registry. A malformed line or an unknown command is
// a failure reply, never a crash. Writes nothing itself: the caller owns the streams.

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace platform {

class AppContext;

/// What the driver needs from the application that hosts it.
class DriverHost {
public:
    virtual ~DriverHost() = default;
    /// The running context (changes after a restart).
    virtual AppContext& context() = 0;
    /// Runs one frame of `dt` seconds.
    virtual void run_frame(double dt) = 0;
    /// Ends the app (graceful: on-destroy work and a store flush; not: as a kill) and starts it again.
    virtual void restart(bool graceful) = 0;
    /// Asks the app to exit after this reply.
    virtual void quit() = 0;
};

/// The line protocol.
class Driver {
public:
    using Json = nlohmann::ordered_json;
    /// `default_dt`: seconds per frame when a command gives none.
    explicit Driver(DriverHost& host, double default_dt = 1.0 / 60.0) : host_(host), default_dt_(default_dt) {}
    /// Handles one input line and returns the reply line (without a newline).
    std::string handle_line(std::string_view line);
    /// Handles one parsed request and returns the reply object.
    Json handle(const Json& request);
    /// Frames run since the driver started (across restarts).
    uint64_t frames() const { return frames_; }

private:
    Json dispatch(const std::string& cmd, const Json& req);
    Json run_frames(int64_t n, double dt);

    DriverHost& host_;
    double default_dt_;
    uint64_t frames_ = 0;
    double game_time_ = 0;
};

}  // namespace platform
