#pragma once
// The adverts a claim view asks for, as a narrow hook: the advert layer sits above the cash-out
// layer (it reads the cash-out instance), so the claim view cannot reach the advert facade
// directly. The facade fills these when it is installed; until then a claim that needs a video
// ends as "no advert ready" and a close reports at once.
//
// Depends on: nothing but the context it lives in. Never: shows an advert itself.

#include <functional>
#include <string>

namespace platform {
class AppContext;
}

namespace Velmora::CashOut {

/// The advert facade's side of the claim views (a context service).
struct ClaimAdvertHooks {
    explicit ClaimAdvertHooks(platform::AppContext&) {}
    /// A rewarded video for (scene, position); exactly one of success, skip and noAd runs, once.
    std::function<void(const std::string& scene, const std::string& position, std::function<void()> success,
                       std::function<void()> skip, std::function<void()> noAd)>
        show_reward;
    /// An interstitial now when one is ready; `close` runs when it is over (at once when none shows).
    std::function<void(const std::string& scene, const std::string& position, std::function<void()> close)>
        show_interstitial;
    /// Opens a web page in the browser (the facade's openURL); empty until the facade starts.
    std::function<void(const std::string& url)> open_url;
    /// Whether an advert (rewarded or interstitial) is on screen now; empty until the facade starts.
    std::function<bool()> advert_playing;
    /// Canvas pixels the advert banner keeps free at the canvas's bottom now, by which the game's
    /// bottom row rises (0 while no banner is asked for); empty until the facade starts.
    std::function<float()> bottom_reserve;

    /// The hooks of the current context.
    static ClaimAdvertHooks& Get();
};

/// What a completed rewarded advert counts beyond the cash-out orders and the redeem client's
/// advert number (a context service). The layers above the advert facade fill it when they are
/// installed, so the facade counts for them without depending on them.
struct RewardedAdvertCredits {
    explicit RewardedAdvertCredits(platform::AppContext&) {}
    /// One watched advert for every open gift order of the red packet view (empty: not counted).
    std::function<void()> gift_orders;

    /// Runs every filled credit once.
    void Credit() const {
        if (gift_orders) gift_orders();
    }
    /// The credits of the current context.
    static RewardedAdvertCredits& Get();
};

}  // namespace Velmora::CashOut
