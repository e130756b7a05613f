#include "rewards/packet_view.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "foundation/d_event_dispatcher.hpp"
#include "foundation/localization/language_manager.hpp"
#include "platform/core/context.hpp"
#include "platform/core/node.hpp"
#include "platform/core/template_values.hpp"
#include "platform/core/templates.hpp"
#include "platform/json/json.hpp"
#include "platform/log/log.hpp"
#include "platform/render/pictures.hpp"
#include "platform/tween/tween_manager.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/image.hpp"
#include "platform/ui/input_field.hpp"
#include "platform/ui/text.hpp"
#include "platform/ui_tween/ui_tween.hpp"
#include "rewards/my_timer.hpp"

namespace Velmora::CashOutGame {

using platform::Node;
using Velmora::ToolUtil::LanguageManager;
using Velmora::ToolUtil::LanguageMgr;

namespace {

constexpr const char* kTag = "<Velmora>  PacketView ";
constexpr const char* kTierNames[2] = {"G0", "G1"};

std::string tr(std::string_view key) { return LanguageManager::Instance().GetTextByKey(key); }
std::string tr(std::string_view key, std::string_view value) { return LanguageManager::Instance().GetTextByKey(key, value); }

platform::Text* text_of(Node* n) { return n ? n->get<platform::Text>() : nullptr; }
platform::Image* image_of(Node* n) { return n ? n->get<platform::Image>() : nullptr; }

void set_text(Node* n, const std::string& s) {
    if (auto* t = text_of(n)) t->set_text(s);
}
void set_active(Node* n, bool on) {
    if (n) n->set_active(on);
}

// "{0:N}" / "{0:N0}": grouped by thousands, with `decimals` decimals.
std::string grouped(double value, int decimals) {
    std::string digits = fmt::format("{:.{}f}", std::fabs(value), decimals);
    const size_t dot = digits.find('.');
    std::string whole = digits.substr(0, dot), frac = dot == std::string::npos ? "" : digits.substr(dot);
    std::string out;
    for (size_t i = 0; i < whole.size(); ++i) {
        if (i > 0 && (whole.size() - i) % 3 == 0) out += ',';
        out += whole[i];
    }
    return (value < 0 && std::fabs(value) >= 0.5 * std::pow(10.0, -decimals) ? "-" : "") + out + frac;
}

// H (whole days × 24 + hours), M, S of a remaining time, not zero-padded.
std::string hms(platform::TimeSpan r) {
    const int64_t s = std::max<int64_t>(0, r.ms / 1000);
    return fmt::format("<color=#B2842F>{}h:{}m:{}s</color>", s / 3600, (s / 60) % 60, s % 60);
}

// The localized picture "G<i>/<name>" as a picture key, or "" when it does not exist.
std::string picture_key(const std::string& name) {
    const platform::Picture* p = LanguageMgr::Instance().GetImg(name);
    return p ? p->key : std::string();
}

}  // namespace

PacketViewState& PacketView::State() { return platform::AppContext::current().service<PacketViewState>(); }

PacketView* PacketView::instance() {
    if (!platform::AppContext::has_current()) return nullptr;
    return State().instance.get();
}

void PacketView::SetOps(std::shared_ptr<PacketOps> ops) { State().ops = std::move(ops); }

int PacketView::GetGameIndex() { return 2 * State().CurrChoseGame; }

PacketOps* PacketView::Ops() const { return State().ops.get(); }

void PacketView::configure(const platform::TemplateValues& v) {
    pages_.clear();
    v.read_objects("Pages", [this](const platform::TemplateValues& p) {
        ::Velmora::CashOutGame::GData g;
        p.read("BtnTextColor", g.BtnTextColor);
        p.read("PlaceholderColor", g.PlaceholderColor);
        p.read("InputTextColor", g.InputTextColor);
        p.read("SmallCountColor", g.SmallCountColor);
        p.read("DiamondTextColor", g.DiamondTextColor);
        p.read("CountDownTextColor", g.CountDownTextColor);
        p.read("rewardCount1", g.rewardCount1);
        p.read("rewardCount2", g.rewardCount2);
        p.read("EnterTips1", g.EnterTips1);
        p.read("EnterTips2", g.EnterTips2);
        pages_.push_back(std::move(g));
    });
}

Node* PacketView::PageNode(int i) const {
    Node* strip = node().find("Pages");
    return strip ? strip->child(fmt::format("Page{}", i)) : nullptr;
}

void PacketView::Init() {
    if (initialised_) return;
    initialised_ = true;
    auto& s = State();
    if (s.instance.valid() && s.instance.get() != this) platform::log_warnf("{}a second view replaces the first", kTag);
    s.instance = this;
    node().set_local_scale({1, 1, 1});
    std::vector<int> targets = Ops() ? Ops()->AdTargets() : std::vector<int>{};
    if (targets.size() < 2 * pages_.size())
        platform::log_warnf("{}{} advert targets for {} gift orders; the others advance only with time", kTag,
                            targets.size(), 2 * pages_.size());
    orders_ = GiftOrders(std::move(targets), static_cast<int>(pages_.size()));
    RewritePages();

    // The pages, from their template.
    Node* strip = node().find("Pages");
    auto& templates = context().templates();
    for (size_t i = 0; strip && i < pages_.size(); ++i) {
        Node* page = templates.instantiate(std::string_view("PacketPage"), strip);
        if (!page) break;
        page->set_name(fmt::format("Page{}", i));
        page->set_local_position({kPageWidth * static_cast<float>(i) + kStripOffset, 0, 0});
        for (int t = 0; t < 2; ++t) {
            Node* block = page->find(kTierNames[t]);
            if (Node* b = block ? block->find("RedeemBtn") : nullptr)
                if (auto* btn = b->get<platform::Button>())
                    connections_.push_back(btn->on_click().connect([this, t] { OnClickRedeem(t); }));
            if (Node* f = block ? block->find("InputField") : nullptr)
                if (auto* field = f->get<platform::InputField>())
                    connections_.push_back(field->on_value_changed().connect([this, t](const std::string&) { t == 0 ? SetID1() : SetID2(); }));
        }
        for (int o = 0; o < 2; ++o)
            if (Node* b = page->find(fmt::format("G2/g{}/Btn", o)))
                if (auto* btn = b->get<platform::Button>())
                    connections_.push_back(btn->on_click().connect([this, o] { OnClickChangeDia(o); }));
    }
    if (strip) strip->set_local_position({-kStripOffset, strip->local_position().y, 0});
    const std::pair<const char*, void (PacketView::*)()> buttons[] = {
        {"Top/BackBtn", &PacketView::OnClickBackBtn},
        {"Top/HelpBtn", &PacketView::OnClickHelpBtn},
        {"INSTRUCTIONS/CloseBtn", &PacketView::HideINSTRUCTIONS},
    };
    for (auto [path, handler] : buttons)
        if (auto* btn = node().find(path) ? node().find(path)->get<platform::Button>() : nullptr)
            connections_.push_back(btn->on_click().connect([this, handler = handler] { (this->*handler)(); }));
        else
            platform::log_warnf("{}has no button \"{}\"", kTag, path);
    BuildChooser();
    TakeControls(0);
    platform::Ref<PacketView> self(this);
    MyTimer::Instance().AddTimerTask(0.001f, [self] {
        PacketView* v = self.get();
        if (!v) return;
        v->ChoosePage(0);
        for (int t = 0; t < 2; ++t)
            if (Node* f = v->tiers_[t].finish.get()) set_text(f->find("Text"), tr("The gift are processing."));
    });
    UpdateTopCoinNum();
    UpdateTopDiamondNum();
}

void PacketView::RewritePages() {
    PacketOps* ops = Ops();
    for (size_t i = 0; i < pages_.size(); ++i) {
        ::Velmora::CashOutGame::GData& g = pages_[i];
        const int n = static_cast<int>(i);
        if (ops) {
            g.rewardNum1 = ops->ItemValue("Diamond", 2 * n);
            g.rewardNum2 = ops->ItemValue("Diamond", 2 * n + 1);
            g.CoinNum1 = ops->ItemValue("PayPal", 4 + 2 * n);
            g.CoinNum2 = ops->ItemValue("PayPal", 5 + 2 * n);
            g.DiamondNum1 = ops->ExchangeDiamonds(2 * n + 1);
            g.DiamondNum2 = ops->ExchangeDiamonds(2 * n + 2);
        }
        const std::string base = fmt::format("G{}/", i);
        g.rewardIcon1 = g.rewardIcon2 = picture_key(base + "DiaReward");
        g.GameSprite = picture_key(base + "Game");
        g.RectBg = picture_key(base + "RewardBg");
        g.BtnSprite = picture_key(base + "BtnSprite");
        g.rewardSmallIcon1 = g.rewardSmallIcon2 = picture_key(base + "smallicon");
        g.GameBgSprite = picture_key(base + "Gamebg");
        if (g.GameBgSprite.empty()) g.GameBgSprite = picture_key("G0/Gamebg");
    }
}

void PacketView::BuildChooser() {
    Node* chooser = node().find("Chooser");
    if (!chooser) return platform::log_warnf("{}has no \"Chooser\"", kTag);
    auto& templates = context().templates();
    const float step = 210;
    for (size_t i = 0; i < pages_.size(); ++i) {
        Node* icon = templates.instantiate(std::string_view("PacketChooserIcon"), chooser);
        if (!icon) break;
        icon->set_name(fmt::format("Game{}", i));
        icon->set_local_position({(static_cast<float>(i) - (static_cast<float>(pages_.size()) - 1) / 2) * step, 0, 0});
        if (auto* img = image_of(icon)) img->set_picture(pages_[i].GameSprite);
        if (auto* btn = icon->get<platform::Button>()) {
            const int page = static_cast<int>(i);
            connections_.push_back(btn->on_click().connect([this, page] { ChoosePage(page); }));
        }
    }
}

void PacketView::TakeControls(int page) {
    controlsPage_ = page;
    Node* p = PageNode(page);
    for (int t = 0; t < 2; ++t) {
        Node* block = p ? p->find(kTierNames[t]) : nullptr;
        tiers_[t] = {block, block ? block->find("CountDownArea") : nullptr, block ? block->find("InputField") : nullptr,
                     block ? block->find("RedeemBtn") : nullptr, block ? block->find("Finish") : nullptr};
    }
}

void PacketView::ChoosePage(int i) {
    auto& s = State();
    if (isWait_ || i == s.CurrChoseGame || i < 0 || i >= static_cast<int>(pages_.size())) return;
    const int previous = s.CurrChoseGame;
    s.CurrChoseGame = i;
    if (previous >= 0 && previous < static_cast<int>(pages_.size())) RemoveTasks(previous);
    TakeControls(i);
    for (int t = 0; t < 2; ++t) {
        if (Node* r = tiers_[t].redeem.get()) set_text(r->find("Text"), tr("REDEEM"));
        // Every page's finish panel carries the text, not only the first page's: a gift delivered on
        // another page is shown when that page is chosen.
        if (Node* f = tiers_[t].finish.get()) set_text(f->find("Text"), tr("The gift are processing."));
    }

    auto& tweens = platform::tweens_of(node());
    platform::TweenDef def;
    def.duration = kSlideSeconds;
    def.unscaled = true;
    if (Node* chooser = node().find("Chooser"))
        for (size_t k = 0; k < chooser->child_count(); ++k) {
            Node* icon = chooser->child(k);
            tweens.kill_target(icon->id());
            Node* outline = icon->child(size_t{0});
            if (static_cast<int>(k) == i) {
                tweens.size(*icon, {200, 230}, def);
                if (auto* img = image_of(outline)) {
                    platform::TweenDef later = def;
                    later.delay = kSlideSeconds;
                    platform::fade(*img, 1, kSlideSeconds, later);
                }
            } else {
                tweens.size(*icon, {170, 230}, def);
                if (auto* img = image_of(outline)) platform::fade(*img, 0, kSlideSeconds, def);
            }
        }
    UpdatePage(i);
}

void PacketView::UpdatePage(int page) {
    isWait_ = true;
    const ::Velmora::CashOutGame::GData& g = pages_[static_cast<size_t>(page)];
    auto& tweens = platform::tweens_of(node());
    platform::TweenDef def;
    def.duration = kSlideSeconds;
    def.unscaled = true;
    if (auto* bg = image_of(node().find("Bg"))) {
        platform::Ref<Node> bgNode(&bg->node());
        std::string picture = g.GameBgSprite;
        platform::TweenDef toBlack = def;
        toBlack.on_complete = [bgNode, picture, def] {
            auto* img = image_of(bgNode.get());
            if (!img) return;
            img->set_picture(picture);
            platform::color(*img, platform::Color{1, 1, 1, 1}, kSlideSeconds, def);
        };
        tweens.kill_target(bg->node().id());
        platform::color(*bg, platform::Color{0, 0, 0, 1}, kSlideSeconds, toBlack);
    }
    if (Node* p = PageNode(page)) {
        for (int t = 0; t < 2; ++t)
            if (Node* r = p->find(fmt::format("{}/RedeemBtn", kTierNames[t]))) {
                if (auto* img = image_of(r)) img->set_picture(g.BtnSprite);
                if (auto* txt = text_of(r->find("Text"))) txt->set_color(g.BtnTextColor);
            }
        for (int o = 0; o < 2; ++o)
            if (Node* b = p->find(fmt::format("G2/g{}/Btn", o))) {
                if (auto* img = image_of(b)) img->set_picture(g.BtnSprite);
                if (auto* txt = text_of(b->find("Price"))) txt->set_color(g.BtnTextColor);
            }
    }
    for (int k = 0; k < 3; ++k) {
        if (k < 2) {
            UpdateArea(page, k);
            SetupTier(page, k);
        } else {
            SetupOffers(page);
        }
    }
    if (Node* strip = node().find("Pages")) {
        platform::Ref<PacketView> self(this);
        platform::TweenDef slide = def;
        slide.on_complete = [self] {
            if (PacketView* v = self.get()) v->isWait_ = false;
        };
        tweens.kill_target(strip->id());
        tweens.move_local_axis(*strip, 0, -kPageWidth * static_cast<float>(page) - kStripOffset, slide);
    } else {
        isWait_ = false;
    }
}

void PacketView::SetupTier(int page, int tier) {
    auto& s = State();
    s.ID1.clear();
    s.ID2.clear();
    const ::Velmora::CashOutGame::GData& g = pages_[static_cast<size_t>(page)];
    Node* p = PageNode(page);
    Node* block = p ? p->find(kTierNames[tier]) : nullptr;
    if (!block) return;
    const double price = tier == 0 ? g.rewardNum1 : g.rewardNum2;
    if (price == 0) {
        block->set_active(false);
        return;
    }
    if (auto* img = image_of(block->find("Bg"))) img->set_picture(g.RectBg);
    if (auto* img = image_of(block->find("Icon"))) {
        img->set_picture(tier == 0 ? g.rewardIcon1 : g.rewardIcon2);
        img->set_native_size();
    }
    if (auto* t = text_of(block->find("Price"))) {
        t->set_text(grouped(price, 2));
        t->set_color(g.DiamondTextColor);
    }
    if (Node* f = block->find("InputField"))
        if (auto* field = f->get<platform::InputField>()) {
            field->set_text_without_notify("");
            if (auto* ph = field->placeholder()) {
                ph->set_text(tr(tier == 0 ? g.EnterTips1 : g.EnterTips2));
                ph->set_color(g.PlaceholderColor);
            }
            if (auto* tc = field->text_component()) tc->set_color(g.InputTextColor);
        }
    const std::string& count = tier == 0 ? g.rewardCount1 : g.rewardCount2;
    if (auto* t = text_of(block->find("Count"))) {
        std::string text;
        if (!count.empty()) {
            auto n = platform::json::number_from_text<double>(count);
            text = "+" + (n ? grouped(*n, 0) : count);
        }
        t->set_text(text);
        t->set_color(g.SmallCountColor);
    }
    const std::string& small = tier == 0 ? g.rewardSmallIcon1 : g.rewardSmallIcon2;
    if (Node* icon = block->find("SmallIcon")) {
        icon->set_active(!small.empty());
        if (auto* img = image_of(icon); img && !small.empty()) img->set_picture(small);
    }
}

void PacketView::SetupOffers(int page) {
    const ::Velmora::CashOutGame::GData& g = pages_[static_cast<size_t>(page)];
    Node* p = PageNode(page);
    for (int o = 0; o < 2; ++o) {
        Node* offer = p ? p->find(fmt::format("G2/g{}", o)) : nullptr;
        if (!offer) continue;
        const double diamonds = o == 0 ? g.DiamondNum1 : g.DiamondNum2;
        const double gold = o == 0 ? g.CoinNum1 : g.CoinNum2;
        offer->set_active(diamonds != 0 && gold != 0);
        if (!offer->active_self()) continue;
        if (auto* img = image_of(offer->find("Bg"))) img->set_picture(g.RectBg);
        if (auto* t = text_of(offer->find("Diamond"))) {
            t->set_text(fmt::format("{} {}", diamonds, tr("Diamonds")));
            t->set_color(g.DiamondTextColor);
        }
        set_text(offer->find("Btn/Price"), grouped(gold, 2));
    }
}

void PacketView::UpdateArea(int page, int tier) {
    if (page != State().CurrChoseGame || tier < 0 || tier > 1 || page != controlsPage_) return;
    orders_.Promote();
    const Tier& c = tiers_[tier];
    const GiftOrder o = orders_.Read(page, tier);
    const int id = GiftOrders::TimerId(page, tier);
    if (o.stage == 3) {
        set_active(c.input.get(), false);
        set_active(c.redeem.get(), false);
        set_active(c.countDown.get(), false);
        set_active(c.finish.get(), true);
        if (auto* t = text_of(c.finish.get() ? c.finish->find("Text") : nullptr))
            t->set_color(pages_[static_cast<size_t>(page)].CountDownTextColor);
        if (o.expired) {
            MyTimer::Instance().RemoveTimerTask(id);
            set_active(c.block.get(), false);
        }
        return;
    }
    if (o.stage == 0) {
        set_active(c.input.get(), true);
        set_active(c.redeem.get(), true);
        set_active(c.countDown.get(), false);
        set_active(c.finish.get(), false);
        const ::Velmora::CashOutGame::GData& g = pages_[static_cast<size_t>(page)];
        set_active(c.block.get(), (tier == 0 ? g.rewardNum1 : g.rewardNum2) != 0);  // a tier of price 0 stays hidden
        MyTimer::Instance().RemoveTimerTask(id);
        return;
    }
    set_active(c.block.get(), true);
    set_active(c.countDown.get(), true);
    set_active(c.finish.get(), false);
    set_active(c.input.get(), false);
    set_active(c.redeem.get(), false);
    ShowCountdown(page, tier, o, true);
    MyTimer::Instance().RemoveTimerTask(id);
    if (o.runOut) {
        platform::log_infof("{}order {} ran out in stage {}", kTag, GiftOrders::OrderKey(page, tier), o.stage);
        orders_.Delete(page, tier);
        UpdateArea(page, tier);
        return;
    }
    platform::Ref<PacketView> self(this);
    MyTimer::Instance().AddTimerTask(1.0f, [self, page, tier] {
        if (PacketView* v = self.get()) v->Countdown(page, tier);
    }, true, -1, id);
}

void PacketView::ShowCountdown(int page, int tier, const GiftOrder& o, bool withTip) {
    Node* area = tiers_[tier].countDown.get();
    if (!area) return;
    const ::Velmora::CashOutGame::GData& g = pages_[static_cast<size_t>(page)];
    const std::string target = o.target >= 0 ? std::to_string(o.target) : "-";
    const std::string colored = "<color=#FF7B00>" + target + "</color>";
    auto* time = text_of(area->find("Time"));
    if (time) {
        time->set_color(g.CountDownTextColor);
        time->set_text(o.stage == 1 ? tr("Order Delivery Time:") + hms(o.remaining)
                                    : tr("The daily limit is 30 orders. All orders have been sent out today and will be reset in *.",
                                         hms(o.remaining)));
    }
    if (withTip)
        if (auto* text = text_of(area->find("Text"))) {
            text->set_color(g.CountDownTextColor);
            text->set_text(o.stage == 1 ? tr("Activating the order need to watch ads for * times.", colored)
                                        : tr("Watch * videos to apply directly without waiting", colored));
        }
    set_text(area->find("AD"), fmt::format("{}/{}", o.ads, target));
    if (auto* bar = image_of(area->find("BarBg/Bar")))
        bar->set_fill_amount(o.target > 0 ? static_cast<float>(o.ads) / static_cast<float>(o.target) : 0.0f);
}

void PacketView::Countdown(int page, int tier) {
    if (page != State().CurrChoseGame) return;
    const int id = GiftOrders::TimerId(page, tier);
    const GiftOrder o = orders_.Read(page, tier);
    if (o.stage == 0 || o.stage == 3) {
        // Gone or delivered meanwhile: the area update shows what is there now.
        MyTimer::Instance().RemoveTimerTask(id);
        if (o.stage == 3) UpdateArea(page, tier);
        return;
    }
    ShowCountdown(page, tier, o, false);
    if (o.runOut) {
        MyTimer::Instance().RemoveTimerTask(id);
        platform::log_infof("{}order {} ran out in stage {}", kTag, GiftOrders::OrderKey(page, tier), o.stage);
        orders_.Delete(page, tier);
        UpdateArea(page, tier);
    }
}

void PacketView::RemoveTasks(int page) {
    for (int t = 0; t < 2; ++t) MyTimer::Instance().RemoveTimerTask(GiftOrders::TimerId(page, t));
}

void PacketView::ClaimStartTask(int page, int tier) {
    orders_.Start(page, tier);
    UpdateArea(page, tier);
}

void PacketView::ClaimStartTask(int page, const std::string& tier) {
    if (tier != "G0" && tier != "G1") {
        platform::log_warnf("{}no gift tier \"{}\"", kTag, tier);
        return;
    }
    ClaimStartTask(page, tier == "G0" ? 0 : 1);
}

int PacketView::CurrChoseGame() const { return State().CurrChoseGame; }

std::optional<GamePrices> PacketView::GData(int page) const {
    if (page < 0 || page >= static_cast<int>(pages_.size())) return std::nullopt;
    const auto& g = pages_[static_cast<size_t>(page)];
    return GamePrices{g.rewardNum1, g.rewardNum2, g.CoinNum1, g.CoinNum2, g.DiamondNum1, g.DiamondNum2};
}

std::string PacketView::ID1() const { return State().ID1; }
std::string PacketView::ID2() const { return State().ID2; }

void PacketView::ClearID(const std::string& tier) {
    if (tier == "G0") State().ID1.clear();
    else if (tier == "G1") State().ID2.clear();
}

void PacketView::AddAdTimes() {
    orders_.AddAdTimes();
    const int page = State().CurrChoseGame;
    // The chosen page shows the new counts (and a promoted stage) at once.
    for (int t = 0; t < 2 && page == controlsPage_; ++t) UpdateArea(page, t);
}

void PacketView::UpdateTopCoinNum() {
    if (Ops()) set_text(node().find("Top/CoinText"), Ops()->CashText("PayPal"));
}

void PacketView::UpdateTopDiamondNum() {
    if (Ops()) set_text(node().find("Top/DiamondText"), Ops()->CashText("Diamond"));
}

void PacketView::SetID1() {
    if (auto* f = tiers_[0].input.get() ? tiers_[0].input->get<platform::InputField>() : nullptr) State().ID1 = f->text();
}

void PacketView::SetID2() {
    if (auto* f = tiers_[1].input.get() ? tiers_[1].input->get<platform::InputField>() : nullptr) State().ID2 = f->text();
}

void PacketView::OnClickBackBtn() {
    Velmora::ToolUtil::DEventDispatcher::Global().DispatchEvent(Velmora::ToolUtil::EventEnum::HidePacketView);
}

void PacketView::OnClickHelpBtn() { set_active(node().find("INSTRUCTIONS"), true); }

void PacketView::HideINSTRUCTIONS() { set_active(node().find("INSTRUCTIONS"), false); }

void PacketView::OnClickRedeem(int tier) {
    const int page = State().CurrChoseGame;
    if (isWait_ || page != controlsPage_) return;
    using Velmora::ToolUtil::EventEnum;
    Velmora::ToolUtil::DEventDispatcher::Global().DispatchEvent(tier == 0 ? EventEnum::OnClickReedem1 : EventEnum::OnClickReedem2);
}

void PacketView::OnClickChangeDia(int offer) {
    const int page = State().CurrChoseGame;
    if (isWait_ || page != controlsPage_) return;
    using Velmora::ToolUtil::EventEnum;
    Velmora::ToolUtil::DEventDispatcher::Global().DispatchEvent(offer == 0 ? EventEnum::OnClickChangeDia1
                                                                           : EventEnum::OnClickChangeDia2);
}

void PacketView::FitCanvas(platform::Vec2 screen) {
    if (screen.y <= 0) return;
    const float k = (screen.x / screen.y) / 0.53973013f;
    for (size_t i = 0; i < pages_.size(); ++i)
        if (Node* p = PageNode(static_cast<int>(i))) p->set_local_scale({k, k, 1});
}

void PacketView::on_enable() {
    if (!initialised_) return;
    UpdateTopCoinNum();
    UpdateTopDiamondNum();
    // Reopening shows the chosen page's orders as they are now (a stage may have run out meanwhile).
    const int page = State().CurrChoseGame;
    for (int t = 0; t < 2 && page == controlsPage_; ++t) UpdateArea(page, t);
}

void PacketView::on_destroy() {
    if (platform::AppContext::has_current()) {
        for (size_t i = 0; i < pages_.size(); ++i) RemoveTasks(static_cast<int>(i));
        auto& s = State();
        if (s.instance.get() == this) s.instance = {};
    }
    connections_.clear();
}

}  // namespace Velmora::CashOutGame
