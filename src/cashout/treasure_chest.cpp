#include "cashout/treasure_chest.hpp"

#include <algorithm>
#include <cassert>

#include "platform/log/log.hpp"

namespace Velmora::CashOut {

namespace {
constexpr const char* kTag = "<Velmora> TreasureChestPick";
}

const char* ToString(ChestPhase p) {
    switch (p) {
        case ChestPhase::Hidden: return "Hidden";
        case ChestPhase::Dealing: return "Dealing";
        case ChestPhase::Covered: return "Covered";
        case ChestPhase::Shuffled: return "Shuffled";
        case ChestPhase::Advert: return "Advert";
        case ChestPhase::Revealed: return "Revealed";
        case ChestPhase::Lost: return "Lost";
    }
    return "Hidden";
}

const std::array<std::pair<const char*, const char*>, TreasureChestPick::kChests>& TreasureChestPick::Templates() {
    static const std::array<std::pair<const char*, const char*>, kChests> t = {
        {{"PayPal", "BoxPP1"}, {"Amazon", "BoxAM1"}, {"PayPal", "BoxPP2"}, {"Amazon", "BoxAM2"}}};
    return t;
}

void TreasureChestPick::Open(const Query& query, std::vector<int> permutation) {
    assert(query);
    std::vector<int> sorted = permutation;
    std::sort(sorted.begin(), sorted.end());
    const bool isPermutation = sorted == std::vector<int>{0, 1, 2, 3};
    assert(isPermutation && "the shuffle needs a permutation of 0…3");
    if (!isPermutation) permutation = {0, 1, 2, 3};
    _permutation = std::move(permutation);
    _phase = ChestPhase::Dealing;
    _elapsed = 0;
    _picked.reset();
    _live = 0;
    _tip.clear();
    for (int i = 0; i < kChests; ++i) {
        ChestSlot& c = _chests[static_cast<size_t>(i)];
        c.currency = Templates()[static_cast<size_t>(i)].first;
        c.event = Templates()[static_cast<size_t>(i)].second;
        c.reward = query(c.currency, c.event);
        c.home = i;
        c.revealed = true;
        if (!c.reward.canShow)
            platform::log_infof("{} chest {} ({}/{}) hides: {}", kTag, i, c.currency, c.event, c.reward.reason);
    }
}

bool TreasureChestPick::Visible(int i) const {
    if (i < 0 || i >= kChests || _phase == ChestPhase::Hidden) return false;
    return _chests[static_cast<size_t>(i)].reward.canShow;
}

bool TreasureChestPick::Tick(double dt) {
    if (dt <= 0 || _phase == ChestPhase::Hidden) return false;
    _elapsed += dt;
    const ChestPhase before = _phase;
    if (_phase == ChestPhase::Dealing && _elapsed >= kCoverAt) {
        _phase = ChestPhase::Covered;
        for (auto& c : _chests) c.revealed = false;
    }
    if (_phase == ChestPhase::Covered && _elapsed >= kShuffleAt) {
        _phase = ChestPhase::Shuffled;
        for (int i = 0; i < kChests; ++i) _chests[static_cast<size_t>(i)].home = _permutation[static_cast<size_t>(i)];
    }
    return _phase != before;
}

uint64_t TreasureChestPick::Pick(int i) {
    if (!Clickable() || !Visible(i) || _picked) return 0;
    _picked = i;
    _phase = ChestPhase::Advert;
    _live = ++_tickets;
    return _live;
}

std::optional<RdmNS::CanShowResult> TreasureChestPick::AdvertEnded(uint64_t ticket, ChestAdvert how) {
    if (ticket == 0 || ticket != _live || _phase != ChestPhase::Advert) {
        platform::log_infof("{} a stale advert answer (ticket {}) changes nothing", kTag, ticket);
        return std::nullopt;
    }
    _live = 0;
    if (how != ChestAdvert::Success) {
        _phase = ChestPhase::Lost;
        _tip = how == ChestAdvert::Skip ? kTipSkip : kTipNoAd;
        return std::nullopt;
    }
    _phase = ChestPhase::Revealed;
    ChestSlot& c = _chests[static_cast<size_t>(*_picked)];
    c.revealed = true;
    ++_credits;
    return c.reward;
}

bool TreasureChestPick::Close() {
    if (!CloseShown()) return false;
    _phase = ChestPhase::Hidden;
    _live = 0;
    return true;
}

}  // namespace Velmora::CashOut
