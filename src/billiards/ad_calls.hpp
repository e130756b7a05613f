#pragma once
// The two advert-layer calls the level flow makes: the optional interstitial at natural breaks and
// the review prompt. The advert facade is not part of this build yet, so each call is logged and
// counted here, answering as the facade does while cash-out is off and no advert is ready: the
// interstitial's close callback runs at once, the review prompt shows nothing. When the facade
// arrives, these two functions forward to it and nothing else changes.
//
// Depends on: platform core (the context's services), log. Never: waits for an advert before the
// game goes on, or keeps a callback after it returned.

#include <functional>
#include <string>
#include <vector>

namespace platform {
class AppContext;
}

namespace billiards {

/// What the level flow asked of the advert layer in this context (for the driver and tests).
struct AdCallLog {
    explicit AdCallLog(platform::AppContext&) {}
    /// One interstitial request: its scene and position tags.
    struct Interstitial {
        std::string scenes, position;
    };
    std::vector<Interstitial> interstitials;  ///< in order of request
    int reviewPrompts = 0;                    ///< review prompts asked for
};

/// Asks for an optional interstitial ("ShowAdAnyway") with a scene and a position tag; `close` runs
/// when the advert is over (at once while no advert is ready). Never blocks.
void RequestInterstitialAd(const std::string& scenes, const std::string& position, std::function<void()> close);
/// Asks for the app-review prompt (the facade's AskForReviewNow, which limits how often it shows).
void RequestReviewPrompt();
/// The request log of the current context.
AdCallLog& AdCalls();

}  // namespace billiards
