#pragma once
// TreasureChestPick: the four-chest pick as a model with no widgets. The chests show their cash
// rewards, are covered, gather in the centre and are shuffled; the player picks one and, after a
// rewarded advert, receives that chest's reward. One pick per showing; the reward is credited once
// whatever arrives twice or late (a second tap, a repeated advert answer, an answer after close).
//
// Timeline from Open (seconds, fed through Tick with the clock service's frame time): chest i deals
// in from i × 0.4 s over 0.8 s; at 3 s the chests are covered and gather (clickable from then on);
// at 5 s they move to the homes of a random permutation. The reward is collected when the advert
// succeeds, before any coin flies, so closing during the flight loses nothing.
//
// Depends on: nothing but the reward answers the caller passes in (the redeem client's query).
// Never: shows an advert or credits a balance itself (it answers what to credit, once).

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "redeem/can_show_result.hpp"

namespace Velmora::CashOut {

/// Where the chest pick stands.
enum class ChestPhase {
    Hidden,    ///< not shown
    Dealing,   ///< the chests show their rewards
    Covered,   ///< covered and gathered in the centre; clickable
    Shuffled,  ///< moved to shuffled homes; clickable
    Advert,    ///< a chest was picked; its advert runs
    Revealed,  ///< the advert succeeded: the picked chest is open, its reward credited
    Lost,      ///< the advert was skipped or none was ready: nothing credited
};
/// "Hidden", "Dealing", ... as the driver reports it.
const char* ToString(ChestPhase p);

/// How a picked chest's advert ended.
enum class ChestAdvert { Success, Skip, NoAd };

/// One chest's template and its reward of this showing.
struct ChestSlot {
    std::string currency;          ///< "PayPal" or "Amazon"
    std::string event;             ///< redeem event name ("BoxPP1", ...)
    RdmNS::CanShowResult reward;   ///< the query's answer of this showing
    int home = 0;                  ///< index of the home position it stands on (after the shuffle)
    bool revealed = true;          ///< picture and amount visible (false while covered)
};

/// The treasure-chest pick (one per manager).
class TreasureChestPick {
public:
    /// Number of chests.
    static constexpr int kChests = 4;
    /// Seconds between two chests' deal-in, the deal-in's length, until covering, until shuffling.
    static constexpr double kDealStagger = 0.4, kDealSeconds = 0.8, kCoverAt = 3.0, kShuffleAt = 5.0;
    /// Tips after a lost advert.
    static constexpr const char* kTipSkip = "Skip ads, lose rewards.";
    static constexpr const char* kTipNoAd = "Ad is not ready yet, please try again later.";
    /// The chests' templates: two PayPal and two Amazon boxes.
    static const std::array<std::pair<const char*, const char*>, kChests>& Templates();

    /// The reward query of (currency, event).
    using Query = std::function<RdmNS::CanShowResult(const std::string& currency, const std::string& event)>;

    /// Shows the pick: queries every chest's reward; `permutation` (0…3 in some order) is where
    /// chest i goes at the shuffle. A showing already running is replaced.
    void Open(const Query& query, std::vector<int> permutation);
    /// Advances by `dt` seconds. Returns true when the phase changed.
    bool Tick(double dt);
    /// A tap on chest `i`: its advert ticket while the chests are clickable and none was picked;
    /// 0 otherwise (second tap, too early, a hidden chest).
    uint64_t Pick(int i);
    /// The picked chest's advert ended. Answers the reward to credit now (once, on the first
    /// Success of the live ticket); nothing for a stale or repeated answer, a skip or no advert.
    std::optional<RdmNS::CanShowResult> AdvertEnded(uint64_t ticket, ChestAdvert how);
    /// The close button: hidden again (any advert answer after this is stale). False while the
    /// close button is hidden (before the pick's advert ended).
    bool Close();

    /// Where it stands.
    ChestPhase Phase() const { return _phase; }
    /// Seconds since Open.
    double Elapsed() const { return _elapsed; }
    /// The chests of this showing.
    const std::array<ChestSlot, kChests>& Chests() const { return _chests; }
    /// Whether chest `i` shows (its reward can be shown).
    bool Visible(int i) const;
    /// The picked chest (nothing before a pick).
    std::optional<int> Picked() const { return _picked; }
    /// Whether the close button shows.
    bool CloseShown() const { return _phase == ChestPhase::Revealed || _phase == ChestPhase::Lost; }
    /// Whether chests take taps.
    bool Clickable() const { return _phase == ChestPhase::Covered || _phase == ChestPhase::Shuffled; }
    /// Rewards credited since the process started (every showing).
    int Credits() const { return _credits; }
    /// The tip of the lost advert ("" otherwise).
    const std::string& Tip() const { return _tip; }

private:
    ChestPhase _phase = ChestPhase::Hidden;
    double _elapsed = 0;
    std::array<ChestSlot, kChests> _chests{};
    std::vector<int> _permutation;
    std::optional<int> _picked;
    uint64_t _tickets = 0, _live = 0;
    int _credits = 0;
    std::string _tip;
};

}  // namespace Velmora::CashOut
