/*
 * Splits the stored bubble count into falling bubbles, moves bubbles in and out of the store, and
 * judges whether an exchange tier may be bought. The view reads Count, has SplitBubbles divide it
 * and gives each share to a BubbleTap; a tap goes through Take, which lowers the same stored
 * number that Add raises. CheckExchange depends on its arguments alone.
 */
#include "cashout/btc_mining_model.hpp"

#include <algorithm>

#include "foundation/player_prefs.hpp"
#include "platform/core/random.hpp"
#include "platform/log/log.hpp"

namespace Velmora::CashOut {

using Velmora::ToolUtil::PlayerPrefs;

namespace {
constexpr const char* kTag = "<Velmora> BTC_Mining";
}

std::vector<int> SplitBubbles(int count, platform::Random& random) {
    std::vector<int> out;
    if (count <= 0) return out;
    if (count <= kMaxFallingBubbles) {
        out.assign(static_cast<size_t>(count), 1);
        return out;
    }
    int c = count;
    for (int i = 0; i < kMaxFallingBubbles && c > 0; ++i) {
        if (i == kMaxFallingBubbles - 1) {
            out.push_back(c);  // the eighth bubble carries whatever is left
            break;
        }
        // Taking at most half leaves at least one for the next round. With 9 stored the shares may
        // run 4, 2, 1, 1, 1: the limits are 4, 2, 1, 1, then half is 0, the last single is taken
        // and the loop ends after five bubbles.
        const int half = c / 2;
        const int m = half == 0 ? 1 : static_cast<int>(random.range(1, half));
        out.push_back(m);
        c -= m;
    }
    return out;
}

int BubbleStore::Count() { return std::max(0, PlayerPrefs::GetInt(kKey, 0)); }

bool BubbleStore::Add(int n) {
    VM_ASSERT(n >= 0, "bubbles are added, never taken, here");
    if (!PlayerPrefs::SetInt(kKey, Count() + n)) {
        platform::log_errorf("{}: \"{}\" could not be stored; {} bubble(s) not added", kTag, kKey, n);
        return false;
    }
    PlayerPrefs::Save();
    return true;
}

int BubbleStore::Take(int multiple) {
    VM_ASSERT(multiple >= 1, "a bubble stands for at least one stored bubble");
    const int have = Count();
    // With 3 stored and a multiple of 5 the bubble yields 3 and leaves 0.
    const int taken = std::min(have, multiple);
    if (taken < multiple)
        platform::log_warnf("{}: a bubble of {} found only {} stored; {} taken", kTag, multiple, have, taken);
    if (taken == 0) return 0;
    if (!PlayerPrefs::SetInt(kKey, have - taken)) {
        platform::log_errorf("{}: \"{}\" could not be lowered; the bubble pays nothing", kTag, kKey);
        return 0;
    }
    // Lowered and flushed before any coin is made: a kill from here on can lose this bubble's
    // coins, never pay them a second time.
    PlayerPrefs::Save();
    return taken;
}

void BubbleTap::Show(int multiple) {
    VM_ASSERT(multiple >= 1, "a shown bubble stands for at least one stored bubble");
    _multiple = multiple;
    _taken = false;
}

void BubbleTap::Reset() {
    _multiple = 0;
    _taken = false;
}

int BubbleTap::Tap() {
    if (!Open()) return 0;
    // Marked before the store is asked, so a refused write also uses up the tap.
    _taken = true;
    return BubbleStore::Take(_multiple);
}

const char* ToString(ExchangeCheck c) {
    switch (c) {
        case ExchangeCheck::Ok: return "ok";
        case ExchangeCheck::NoTier: return "noTier";
        case ExchangeCheck::NoReward: return "noReward";
        case ExchangeCheck::NotEnough: return "notEnough";
        case ExchangeCheck::NoAccount: return "noAccount";
        case ExchangeCheck::Busy: return "busy";
    }
    return "noTier";
}

ExchangeCheck CheckExchange(std::optional<double> price, double reward, double balance, const std::string& email,
                            const std::string& account, bool busy) {
    // The first failing test decides: price 10 and balance 8 without an account gives NotEnough,
    // not NoAccount. The negated form also turns a NaN price away.
    if (!price || !(*price > 0)) return ExchangeCheck::NoTier;
    if (busy) return ExchangeCheck::Busy;
    if (!(reward > 0)) return ExchangeCheck::NoReward;
    if (balance < *price) return ExchangeCheck::NotEnough;
    if (email.empty() || account.empty()) return ExchangeCheck::NoAccount;
    return ExchangeCheck::Ok;
}

}  // namespace Velmora::CashOut
