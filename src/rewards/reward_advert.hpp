#pragma once
// The one place where the reward effects ask for a rewarded video. Until the advert facade is part
// of the build this goes straight to the SDK bridge (the desktop advert network): it asks whether a
// video is ready, shows it, and listens to its callbacks for as long as it plays, handing every
// callback on to the listener that was registered before (so a facade registered later still sees
// them). When the video granted its reward the completed advert is counted where the design counts
// it: the cash-out orders (`CashOutInstance::AddAdCount(1)`), the redeem client's advert counter and
// the gift orders of the red packet view (`RewardedAdvertCredits`, which the advert facade runs for
// its own videos too, so each advert counts once). When the facade arrives, this
// function forwards to it and the counting moves there.
//
// Depends on: the SDK layer of src/ads, the cash-out instance and its advert credits, the redeem
// client. Never: runs more than one of the three outcomes, or keeps a callback after it ran.

#include <functional>
#include <string>

namespace Velmora::CashOutGame {

/// What happens after a rewarded video: exactly one of the three runs.
struct RewardedAdvertCalls {
    std::function<void()> onReward;  ///< watched to the end and rewarded
    std::function<void()> onSkip;    ///< closed before the reward
    std::function<void()> onNoAd;    ///< no video ready, or it failed to play
};

/// Shows a rewarded video with the scene and position tags (`onNoAd` at once when none is ready,
/// or when another rewarded video of this function still plays).
void ShowRewardedAdvert(const std::string& scene, const std::string& position, RewardedAdvertCalls calls);
/// Whether a rewarded video asked for here is playing.
bool RewardedAdvertPlaying();

}  // namespace Velmora::CashOutGame
