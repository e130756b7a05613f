#include "rewards/reward_advert.hpp"

#include <memory>

#include "ads/quiska_sdk.hpp"
#include "cashout/cash_out_instance.hpp"
#include "cashout/claim_adverts.hpp"
#include "platform/core/context.hpp"
#include "platform/log/log.hpp"
#include "redeem/rdm_api.hpp"

namespace Velmora::CashOutGame {

namespace {

using QuiskaSDKNS::BridgeAdapterInterface;
using QuiskaSDKNS::CallbackInfo;
using QuiskaSDKNS::QuiskaSDKRewardedVideoListener;

// Listens to the one rewarded video in flight and forwards each callback to the earlier listener.
class PendingReward final : public QuiskaSDKRewardedVideoListener {
public:
    void onRewardedVideoAdPlayStart(const std::string& unit, const CallbackInfo& info) override {
        if (previous) previous->onRewardedVideoAdPlayStart(unit, info);
    }
    void onRewardedVideoAdPlayFail(const std::string& unit, const std::string& code, const std::string& message) override {
        if (previous) previous->onRewardedVideoAdPlayFail(unit, code, message);
        platform::log_infof("<Velmora>  rewarded advert ({}, {}) failed: {} {}", scene, position, code, message);
        finish(calls.onNoAd);
    }
    void onRewardedVideoAdPlayClosed(const std::string& unit, const CallbackInfo& info) override {
        if (previous) previous->onRewardedVideoAdPlayClosed(unit, info);
        finish(rewarded ? calls.onReward : calls.onSkip);
    }
    void onRewardedVideoAdPlayClicked(const std::string& unit, const CallbackInfo& info) override {
        if (previous) previous->onRewardedVideoAdPlayClicked(unit, info);
    }
    void onReward(const std::string& unit, const CallbackInfo& info) override {
        if (previous) previous->onReward(unit, info);
        if (rewarded) return;
        rewarded = true;
        Velmora::CashOut::CashOutInstance::Instance().AddAdCount(1);
        RdmNS::RdmApi::IncShowAdNumber();
        Velmora::CashOut::RewardedAdvertCredits::Get().Credit();
    }

    void finish(std::function<void()> outcome);

    QuiskaSDKRewardedVideoListener* previous = nullptr;
    RewardedAdvertCalls calls;
    std::string scene, position;
    bool rewarded = false;
};

// The context's video in flight (at most one).
struct RewardedAdvertState {
    explicit RewardedAdvertState(platform::AppContext&) {}
    ~RewardedAdvertState() {
        // The context ends while a video plays: give the adapter its earlier listener back. The
        // adapter was made before this state (see ShowRewardedAdvert), so it is still there.
        if (pending && adapter && adapter->rewarded == pending.get()) adapter->SetQuiskaSDKRewardedVideoListener(pending->previous);
    }
    BridgeAdapterInterface* adapter = nullptr;
    std::unique_ptr<PendingReward> pending;
};

RewardedAdvertState& State() { return platform::AppContext::current().service<RewardedAdvertState>(); }

void PendingReward::finish(std::function<void()> outcome) {
    auto& ad = BridgeAdapterInterface::instance();
    if (ad.rewarded == this) ad.SetQuiskaSDKRewardedVideoListener(previous);
    // Keep this object alive until the outcome has run: it owns the callbacks.
    std::unique_ptr<PendingReward> self = std::move(State().pending);
    if (outcome) outcome();
}

}  // namespace

bool RewardedAdvertPlaying() { return State().pending != nullptr; }

void ShowRewardedAdvert(const std::string& scene, const std::string& position, RewardedAdvertCalls calls) {
    auto& ad = BridgeAdapterInterface::instance();  // first: it must outlive the state below
    auto& state = State();
    state.adapter = &ad;
    if (state.pending || !ad.HasReward()) {
        platform::log_infof("<Velmora>  rewarded advert ({}, {}): none ready", scene, position);
        if (calls.onNoAd) calls.onNoAd();
        return;
    }
    auto pending = std::make_unique<PendingReward>();
    pending->previous = ad.rewarded;
    pending->calls = std::move(calls);
    pending->scene = scene;
    pending->position = position;
    ad.SetQuiskaSDKRewardedVideoListener(pending.get());
    state.pending = std::move(pending);
    ad.ShowReward(position);
}

}  // namespace Velmora::CashOutGame
