#include "billiards/ad_calls.hpp"

#include "platform/core/context.hpp"
#include "platform/log/log.hpp"

namespace billiards {

AdCallLog& AdCalls() { return platform::AppContext::current().service<AdCallLog>(); }

void RequestInterstitialAd(const std::string& scenes, const std::string& position, std::function<void()> close) {
    AdCalls().interstitials.push_back({scenes, position});
    platform::log_infof("billiards: interstitial requested ({}, {}); no advert is ready, closed at once", scenes,
                        position);
    if (close) close();
}

void RequestReviewPrompt() {
    ++AdCalls().reviewPrompts;
    platform::log_info("billiards: review prompt requested");
}

}  // namespace billiards
