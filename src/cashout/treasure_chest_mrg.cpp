#include "cashout/treasure_chest_mrg.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "cashout/cash_out_info.hpp"
#include "cashout/cash_out_manager.hpp"
#include "cashout/cash_out_small_view.hpp"
#include "cashout/claim_adverts.hpp"
#include "cashout/currency_view.hpp"
#include "foundation/message_name.hpp"
#include "foundation/tool.hpp"
#include "foundation/ui_helpers/tips_view.hpp"
#include "platform/core/context.hpp"
#include "platform/core/node.hpp"
#include "platform/core/object.hpp"
#include "platform/log/log.hpp"
#include "platform/ui/button.hpp"
#include "redeem/rdm_api.hpp"

namespace Velmora::CashOut {

namespace {
constexpr const char* kTag = "<Velmora> ReasureChestMrg";
std::string chest(int i) { return fmt::format("Chest{}", i); }
float clamp01(double v) { return static_cast<float>(std::clamp(v, 0.0, 1.0)); }
platform::Vec3 lerp(platform::Vec3 a, platform::Vec3 b, float u) {
    return {a.x + (b.x - a.x) * u, a.y + (b.y - a.y) * u, a.z + (b.z - a.z) * u};
}
}  // namespace

void ReasureChestMrg::awake() {
    for (int i = 0; i < TreasureChestPick::kChests; ++i) {
        platform::Node* c = node().find(chest(i));
        if (!c) {
            platform::log_warnf("{} {} has no \"{}\"", kTag, node().path(), chest(i));
            continue;
        }
        _pos[static_cast<size_t>(i)] = c->local_position();
        if (auto* b = c->get<platform::Button>()) _clicks.push_back(b->on_click().connect([this, i] { OnClickChest(i); }));
    }
    if (platform::Node* s = node().find("start")) _startpos = s->local_position();
    if (platform::Node* close = node().find("closeBtn"))
        if (auto* b = close->get<platform::Button>()) _clicks.push_back(b->on_click().connect([this] { OnClickClose(); }));
}

void ReasureChestMrg::on_destroy() { _clicks.clear(); }

void ReasureChestMrg::PlayChestAnim(platform::Vec3) {
    _model.Open([](const std::string& currency, const std::string& event) {
        return RdmNS::RdmApi::ShowCollectWithEvent(currency, event);
    }, Velmora::ToolUtil::Tool::RandomTheNum(TreasureChestPick::kChests));
    SetNodeText(node().find("titleText"), Localized("Pick a chest"));
    for (int i = 0; i < TreasureChestPick::kChests; ++i) {
        const ChestSlot& s = _model.Chests()[static_cast<size_t>(i)];
        if (platform::Node* c = node().find(chest(i))) {
            c->set_active(_model.Visible(i));
            SetNodeText(c->find("moneyText"), fmt::format("{}{:.2f}", Localized("$"), s.reward.value));
        }
    }
    Place();
}

bool ReasureChestMrg::OnClickChest(int i) {
    const uint64_t ticket = _model.Pick(i);
    if (ticket == 0) return false;
    PlayButtonSound();
    const ChestSlot& s = _model.Chests()[static_cast<size_t>(i)];
    platform::Ref<ReasureChestMrg> self(this);
    auto end = [self, ticket, i](ChestAdvert how) {
        ReasureChestMrg* me = self.get();
        if (!me) return;
        auto reward = me->_model.AdvertEnded(ticket, how);
        if (reward) {
            // Credited here, at the advert's success; the coin that flies to the balance is only its
            // picture, so closing the pick or a kill mid-flight loses nothing and pays nothing twice.
            RdmNS::RdmApi::CollectCash(*reward);
            CashOutManager::Post(CashOutInfo::RefreshCash);
            platform::Node* c = me->node().find(chest(i));
            if (CashOutSmallView* coins = CashOutSmallView::instance(); coins && c)
                coins->CreateDecoration(*reward, c->world_position(), &me->node());  // over the pick's backdrop
        } else if (!me->_model.Tip().empty() && how != ChestAdvert::Success) {
            Velmora::ToolUtil::TipsView::Instance().OpenTipsView(Localized(me->_model.Tip().c_str()));
        }
        me->Place();
    };
    auto& hooks = ClaimAdvertHooks::Get();
    if (!hooks.show_reward) {
        end(ChestAdvert::NoAd);
        return true;
    }
    hooks.show_reward(s.currency, s.event, [end] { end(ChestAdvert::Success); }, [end] { end(ChestAdvert::Skip); },
                      [end] { end(ChestAdvert::NoAd); });
    return true;
}

bool ReasureChestMrg::OnClickClose() {
    if (!_model.Close()) return false;
    PlayButtonSound();
    node().set_active(false);
    CashOutManager::Post(Velmora::ToolUtil::MessageName::ReasureChestSetStartTime);
    return true;
}

void ReasureChestMrg::update() {
    _model.Tick(context().clock().delta_time());
    Place();
}

void ReasureChestMrg::Place() {
    if (platform::Node* close = node().find("closeBtn"); close && close->active_self() != _model.CloseShown())
        close->set_active(_model.CloseShown());
    if (_model.Phase() == ChestPhase::Hidden) return;
    const double t = _model.Elapsed();
    const platform::Vec3 centre{0, (_pos[0].y + _pos[2].y) / 2, 0};
    for (int i = 0; i < TreasureChestPick::kChests; ++i) {
        platform::Node* c = node().find(chest(i));
        if (!c || !_model.Visible(i)) continue;
        const ChestSlot& s = _model.Chests()[static_cast<size_t>(i)];
        const platform::Vec3 home = _pos[static_cast<size_t>(i)];
        platform::Vec3 p = home;
        float sx = 1, sy = 1;
        bool covered = !s.revealed;
        const double cover = TreasureChestPick::kCoverAt, shuffle = TreasureChestPick::kShuffleAt;
        if (t < cover) {
            const float u = clamp01((t - i * TreasureChestPick::kDealStagger) / TreasureChestPick::kDealSeconds);
            p = lerp(_startpos, home, u);
            p.y += kArcHeight * 4 * u * (1 - u);
            sx = sy = u;
        } else if (_model.Phase() == ChestPhase::Covered || t < shuffle) {
            const double f = t - cover;
            if (f < kSlideSeconds) sx = 1 - clamp01(f / kSlideSeconds), covered = false;
            else if (f < 2 * kSlideSeconds) sx = clamp01((f - kSlideSeconds) / kSlideSeconds);
            p = lerp(home, centre, clamp01((f - 2 * kSlideSeconds) / kSlideSeconds));
            if (_model.Phase() != ChestPhase::Covered && _model.Phase() != ChestPhase::Shuffled) p = home;
        } else {
            const platform::Vec3 target = _pos[static_cast<size_t>(s.home)];
            p = _model.Phase() == ChestPhase::Shuffled ? lerp(centre, target, clamp01((t - shuffle) / kSlideSeconds))
                                                       : target;
        }
        // Taps count only once the chests are covered (a button still dealing in takes none).
        if (auto* b = c->get<platform::Button>(); b && b->interactable() != _model.Clickable())
            b->set_interactable(_model.Clickable());
        c->set_local_position(p);
        c->set_local_scale({sx, sy, 1});
        if (platform::Node* n = c->find("cover"); n && n->active_self() != covered) n->set_active(covered);
        if (platform::Node* n = c->find("picture"); n && n->active_self() == covered) n->set_active(!covered);
        if (platform::Node* n = c->find("moneyText"); n && n->active_self() == covered) n->set_active(!covered);
    }
}

}  // namespace Velmora::CashOut
