#pragma once
// What the cash-out manager and instance call on views that later features build. Each view
// behaviour implements the face it is called through; the manager finds it on the view's node, so a
// view that does not exist yet is simply absent (a request to show it logs one line).
//
// Depends on: nothing but the platform's math types.

#include "platform/core/math.hpp"

namespace Velmora::CashOut {


/// Views the open check initialises once the feature is open (diamond view, award marquee, mining).
class CashOutFeatureInit {
public:
    virtual ~CashOutFeatureInit() = default;
    /// The feature has opened (runs on every open check that finds it open).
    virtual void InitView() = 0;
};

/// The time-left view of the PayPal page (its waiting day and its first-open stamp).
class TimeleftGate {
public:
    virtual ~TimeleftGate() = default;
    /// The PayPal balance reaches the first PayPal offer.
    virtual bool GetIsEnable() = 0;
    /// The waiting day has passed.
    virtual bool GetIsTime() = 0;
    /// Records the first open of the feature with network time known.
    virtual void SaveStamp() = 0;
};

/// An offer list of one currency (rewarded adverts shorten its order requests).
class OfferListAds {
public:
    virtual ~OfferListAds() = default;
    /// Adds `count` adverts to the order requests and re-checks the offers.
    virtual void AddOrderRequestAds(int count) = 0;
};

/// The iPhone prize panel's advert counter.
class IphonePrizeAds {
public:
    virtual ~IphonePrizeAds() = default;
    /// `count` rewarded adverts were counted into the redeem entries (IphoneRedeemEntries, which
    /// counts them itself): redraw them; do not count again.
    virtual void AddRedeemCount(int count) = 0;
};

/// The diamond view's advert counter.
class DiamondAds {
public:
    virtual ~DiamondAds() = default;
    /// Adds the adverts of one rewarded video.
    virtual void AddDamondCount() = 0;
};

/// The treasure-chest manager's chest animation.
class ChestAnimation {
public:
    virtual ~ChestAnimation() = default;
    /// Plays the chest animation relative to `from` (world position).
    virtual void PlayChestAnim(platform::Vec3 from) = 0;
};

}  // namespace Velmora::CashOut
