#include "cashout/diamond_cards.hpp"

#include <cassert>

#include <fmt/format.h>

#include "foundation/player_prefs.hpp"
#include "platform/log/log.hpp"

namespace Velmora::CashOut {

using Velmora::ToolUtil::PlayerPrefs;

namespace {
constexpr const char* kTag = "<Velmora> DiamondCards";
[[maybe_unused]] bool valid(int i) { return i >= 0 && i < DiamondCards::kOffers; }
}  // namespace

const char* ToString(DiamondStage s) {
    switch (s) {
        case DiamondStage::Stage1: return "Stage1";
        case DiamondStage::Stage2: return "Stage2";
        case DiamondStage::Unlocked: return "Unlocked";
        case DiamondStage::Redeemed: return "Redeemed";
    }
    return "Stage1";
}

std::string DiamondCards::Key(const char* prefix, int i) { return fmt::format("{}{}", prefix, i); }

std::array<int, DiamondCards::kOffers> DiamondCards::TargetsFromItems(const std::vector<RdmNS::RdmItem>* items) {
    std::array<int, kOffers> targets{};
    for (int i = 0; i < kOffers; ++i) {
        std::optional<int> found;
        if (items && i < static_cast<int>(items->size()))
            for (const auto& c : (*items)[static_cast<size_t>(i)].conditions)
                if (c.name == "show_ad_number") found = c.value;
        if (!found || *found <= 0) {
            platform::log_warnf("{} offer {} has no advert target in the \"{}\" items; using {}", kTag, i, kCurrency,
                                kFallbackTarget);
            found = kFallbackTarget;
        }
        targets[static_cast<size_t>(i)] = *found;
    }
    return targets;
}

DiamondStage DiamondCards::Stage(int i) {
    assert(valid(i));
    const int v = PlayerPrefs::GetInt(Key(kStateKey, i), 0);
    if (v <= 0) return DiamondStage::Stage1;
    if (v >= 3) return DiamondStage::Redeemed;
    return static_cast<DiamondStage>(v);
}

int DiamondCards::Count(int i) {
    assert(valid(i));
    return PlayerPrefs::GetInt(Key(kCountKey, i), 0);
}

int DiamondCards::Target(int i) const {
    assert(valid(i));
    return Stage(i) == DiamondStage::Stage1 ? _stage1Targets[static_cast<size_t>(i)] : kStage2Target;
}

std::optional<platform::DateTime> DiamondCards::Deadline(int i) {
    assert(valid(i));
    const std::string key = Key(kTimeKey, i);
    if (!PlayerPrefs::HasKey(key)) return std::nullopt;
    return platform::DateTime::parse(PlayerPrefs::GetString(key), platform::DateTimeKind::Local);
}

std::optional<int64_t> DiamondCards::SecondsLeft(int i, const platform::DateTime& now) {
    auto d = Deadline(i);
    if (!d) return std::nullopt;
    const int64_t ms = (*d - now).ms;
    return ms <= 0 ? 0 : ms / 1000;
}

std::string DiamondCards::TimeLeftText(int64_t seconds) {
    if (seconds < 0) seconds = 0;
    return fmt::format("{}h{}m{}s", seconds / 3600, seconds / 60 % 60, seconds % 60);
}

float DiamondCards::Fill(int i) {
    switch (Stage(i)) {
        case DiamondStage::Stage1: return 0.3f;
        case DiamondStage::Stage2: return 0.6f;
        default: return 1.0f;
    }
}

void DiamondCards::NewPeriod(int i, const platform::DateTime& now) {
    const auto s = Stage(i);
    if (s != DiamondStage::Stage1 && s != DiamondStage::Stage2) return;
    const platform::DateTime deadline = now.add_days(kPeriodDays[static_cast<size_t>(i)]);
    PlayerPrefs::SetString(Key(kTimeKey, i), deadline.format());
    PlayerPrefs::DeleteKey(Key(kCountKey, i));
    PlayerPrefs::DeleteKey(Key(kStateKey, i));
    PlayerPrefs::Save();
    platform::log_infof("{} offer {}: new period until {}", kTag, i, deadline.format());
}

void DiamondCards::Init(const platform::DateTime& now, const std::array<int, kOffers>& stage1Targets) {
    if (_isInit) return;
    _isInit = true;
    _stage1Targets = stage1Targets;
    for (int i = 0; i < kOffers; ++i) {
        const std::string key = Key(kTimeKey, i);
        const auto deadline = Deadline(i);
        if (PlayerPrefs::HasKey(key) && !deadline)
            platform::log_warnf("{} offer {}: stored deadline \"{}\" is not a time; a new period starts", kTag, i,
                                PlayerPrefs::GetString(key));
        if (!deadline || *deadline < now) NewPeriod(i, now);
    }
}

int DiamondCards::Update(const platform::DateTime& now) {
    if (!_isInit) return 0;
    int restarted = 0;
    for (int i = 0; i < kOffers; ++i) {
        const auto s = Stage(i);
        if (s != DiamondStage::Stage1 && s != DiamondStage::Stage2) continue;
        const auto deadline = Deadline(i);
        if (!deadline || *deadline <= now) {
            NewPeriod(i, now);
            ++restarted;
        }
    }
    return restarted;
}

void DiamondCards::AddDamondCount() {
    if (!_isInit) return;
    for (int i = 0; i < kOffers; ++i) {
        const auto s = Stage(i);
        if (s != DiamondStage::Stage1 && s != DiamondStage::Stage2) continue;
        const int count = Count(i) + 1;
        PlayerPrefs::SetInt(Key(kCountKey, i), count);
        if (count >= Target(i)) {
            PlayerPrefs::SetInt(Key(kStateKey, i), s == DiamondStage::Stage1 ? 1 : 2);
            platform::log_infof("{} offer {}: {} reached with {} adverts", kTag, i,
                                s == DiamondStage::Stage1 ? "stage 2" : "the unlock", count);
        }
    }
    PlayerPrefs::Save();
}

DiamondRedeem DiamondCards::Redeem(int i) {
    switch (Stage(i)) {
        case DiamondStage::Unlocked: return DiamondRedeem::FormOpened;
        case DiamondStage::Redeemed: return DiamondRedeem::Redeemed;
        default: return DiamondRedeem::NotReached;
    }
}

bool DiamondCards::Save(int i) {
    if (Stage(i) != DiamondStage::Unlocked) return false;
    PlayerPrefs::SetInt(Key(kStateKey, i), 3);
    PlayerPrefs::Save();
    return true;
}

bool DiamondCards::Refused(int i) {
    if (Stage(i) != DiamondStage::Redeemed) return false;
    PlayerPrefs::SetInt(Key(kStateKey, i), 2);
    PlayerPrefs::Save();
    platform::log_infof("{} offer {}: its order was refused; unlocked again", kTag, i);
    return true;
}

}  // namespace Velmora::CashOut
