#pragma once
// The bitcoin mining and exchange rules without any view: how the stored bubbles are split into the
// bubbles that fall, how a tapped bubble leaves the store, which advert answer of the mining button
// counts, and whether an exchange tier may be bought.
//
// Stored state: "BTC_BubbleCount" (int, bubbles stored; one per completed rewarded advert). A tapped
// bubble lowers it by its multiple and the store is flushed before any coin is made, so a kill
// between the two costs that bubble's coins but never pays it twice (a restart finds the count
// already lowered). The bubble remembers it was taken, so a second tap lowers nothing.
//
// Depends on: the store (PlayerPrefs) and a random source handed in. Never: credits money itself.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "rewards/sign_in.hpp"

namespace platform {
class Random;
}

namespace Velmora::CashOut {

/// The most bubbles that fall at once.
inline constexpr int kMaxFallingBubbles = 8;

/// Splits `count` stored bubbles into the multiples of the falling bubbles: up to 8 counts of one
/// each; above that, whole random shares of 1…⌊c/2⌋ of what is left for the first seven and the
/// rest for the eighth. The multiples are all ≥ 1 and add up to `count`; none for `count` ≤ 0.
std::vector<int> SplitBubbles(int count, platform::Random& random);

/// The stored bubble count ("BTC_BubbleCount").
struct BubbleStore {
    /// The store key.
    static constexpr const char* kKey = "BTC_BubbleCount";
    /// Bubbles stored now (never below 0; a negative stored number reads as 0).
    static int Count();
    /// Adds `n` (≥ 0) bubbles and flushes; false when the store refused the write.
    static bool Add(int n);
    /// Takes `multiple` (≥ 1) bubbles out, at most what is stored, and flushes before returning;
    /// returns how many were taken (0 when the write was refused: then nothing may be credited).
    static int Take(int multiple);
};

/// One bubble's tap rule: the first tap takes it, every later one is ignored until it is reset.
class BubbleTap {
public:
    /// Shows the bubble for `multiple` stored bubbles (≥ 1), not yet taken.
    void Show(int multiple);
    /// The bubble went away (hidden or laid out again): nothing to take.
    void Reset();
    /// A tap: lowers the store once and returns the multiple taken; 0 when already taken, not shown
    /// or the store refused.
    int Tap();
    /// Whether it shows a bubble that was not taken yet.
    bool Open() const { return _multiple > 0 && !_taken; }
    /// Whether it was taken since it was shown.
    bool Taken() const { return _taken; }
    /// The multiple shown (0 when none).
    int Multiple() const { return _multiple; }

private:
    int _multiple = 0;
    bool _taken = false;
};

/// The mining button's advert: one request at a time; only the first answer of the request in
/// flight counts (a doubled or late callback of an older request does nothing). The same gate as
/// the sign-in claims'.
using MiningAdvertGate = Velmora::CashOutGame::ClaimGate;

/// Why an exchange tier can or cannot be bought now.
enum class ExchangeCheck {
    Ok,          ///< the tier exists, the balance covers it and an account is bound
    NoTier,      ///< the PayPal list has no item for this tier (the button stays unusable)
    NoReward,    ///< the bitcoin amount of the tier may not be shown
    NotEnough,   ///< the PayPal balance is below the tier's price
    NoAccount,   ///< no PayPal account is bound (the review would have no address)
    Busy,        ///< an exchange of this run is still waiting for the server's answer
};
/// "ok", "noTier", "noReward", "notEnough", "noAccount" or "busy".
const char* ToString(ExchangeCheck c);

/// The PayPal item index that an exchange tier spends (tier `index` ↦ item index + 3).
inline constexpr int ExchangeItemIndex(int index) { return index + 3; }

/// Decides an exchange: `price` is the tier's PayPal value (nothing when the list lacks it),
/// `reward` the bitcoin amount (≤ 0 when it may not be shown), `balance` the PayPal balance.
ExchangeCheck CheckExchange(std::optional<double> price, double reward, double balance, const std::string& email,
                            const std::string& account, bool busy);

}  // namespace Velmora::CashOut
