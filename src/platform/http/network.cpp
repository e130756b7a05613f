#include "platform/http/network.hpp"

#include "platform/automation/automation.hpp"
#include "platform/core/context.hpp"

namespace platform {

namespace {
// Longer than the longest exchange time-out (15 s), so waiting never cuts an exchange short.
constexpr double kBarrierSeconds = 20.0;
}  // namespace

Network::Network(AppContext& ctx) : ctx_(ctx) {
    hook_ = ctx.tree().add_hook(FramePhase::BeforeFrame, [this] { before_frame(); });
    ctx.service<Automation>().add_command("net.requests", [this](const Automation::Json& req) {
        uint64_t since = 0;
        if (auto it = req.find("since"); it != req.end() && !it->is_null()) {
            if (!it->is_number_integer() || it->get<int64_t>() < 0)
                throw AutomationError("'since' must be a non-negative integer");
            since = it->get<uint64_t>();
        }
        Automation::Json list = Automation::Json::array();
        for (const auto& r : client_.requests_since(since))
            list.push_back({{"seq", r.seq}, {"method", r.method}, {"url", r.url}, {"status", r.status}});
        return Automation::Json{{"requests", list}};
    });
}

Network::~Network() = default;

void Network::before_frame() {
    if (ctx_.options().automation && client_.running() > 0) client_.wait_all(kBarrierSeconds);
    client_.poll();
}

}  // namespace platform
