/*
 * Runs the iPhone prize feature: an icon that opens it, the pop-up's decoration, and a panel with
 * bubbles, level tasks, a prize wheel and a prize list. The rules sit in model objects (_bubbles,
 * _wheel, _popup, IphoneTasks); the panel passes clicks and frame time to them, then copies their
 * state to the nodes through its Sync methods. Prizes from the wheel, bubbles and tasks pass
 * through Give, which opens the panel's own pop-up or asks the CashOutInstance broker. Advert
 * callbacks may come late, so they hold a Ref to the panel and a ticket that the model can refuse.
 */
#include "cashout/iphone12_view.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "cashout/cash_out_btn.hpp"
#include "cashout/cash_out_info.hpp"
#include "cashout/cash_out_instance.hpp"
#include "cashout/cash_out_manager.hpp"
#include "cashout/claim_adverts.hpp"
#include "cashout/currency_view.hpp"
#include "cashout/iphone13_redeem_view.hpp"
#include "foundation/localization/language_manager.hpp"
#include "foundation/message_center.hpp"
#include "foundation/message_name.hpp"
#include "foundation/player_prefs.hpp"
#include "foundation/ui_helpers/tips_view.hpp"
#include "platform/automation/automation.hpp"
#include "platform/core/clock.hpp"
#include "platform/core/context.hpp"
#include "platform/core/node.hpp"
#include "platform/core/random.hpp"
#include "platform/log/log.hpp"
#include "platform/render/pictures.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/image.hpp"
#include "platform/ui/text.hpp"
#include "redeem/rdm_api.hpp"

namespace Velmora::CashOut {

using Velmora::ToolUtil::MessageCenter;
using Velmora::ToolUtil::MessageEntity;
using Velmora::ToolUtil::MessageName;
using Velmora::ToolUtil::PlayerPrefs;

namespace {

constexpr const char* kTag = "<Velmora> Iphone12Panel";
constexpr const char* kCardPicture = "Imgs/En/Iphone/Piece";
constexpr const char* kLightOn = "Imgs/En/UI/SelectFrame";

platform::TweenManager& tweens() { return platform::AppContext::current().service<platform::TweenManager>(); }

// Like the other node helpers here, it accepts a null node, so callers can hand in the result of a
// lookup unchecked.
platform::Button* button_of(platform::Node* n) { return n ? n->get<platform::Button>() : nullptr; }

void set_interactable(platform::Node* n, bool on) {
    if (auto* b = button_of(n)) b->set_interactable(on);
}

// Leaves a node alone when its own flag already matches, which matters because SyncPager calls
// this on each frame of the prizes tab.
void show_node(platform::Node* n, bool on) {
    if (n && n->active_self() != on) n->set_active(on);
}

void set_picture(platform::Node* n, const std::string& key) {
    if (auto* img = n ? n->get<platform::Image>() : nullptr) img->set_picture(key);
}

// The localized picture's key for `name` ("P1/icon_003"), falling back to the English one.
std::string localized_picture(const char* name) {
    const platform::Picture* pic = Velmora::ToolUtil::LanguageMgr::Instance().GetImg(name);
    return pic ? pic->key : std::string("Imgs/En/") + name;
}

platform::TweenDef def(double seconds, platform::Node& target, platform::Ease ease = platform::Ease::OutQuad) {
    return platform::tween_def(seconds, ease, target.id());
}

}  // namespace

IphonePrizeHooks& IphonePrizeHooks::Get() { return platform::AppContext::current().service<IphonePrizeHooks>(); }

// ---- the icon ----

void Iphone12View::awake() {
    if (auto* b = node().get<platform::Button>()) _click = b->on_click().connect([this] { OnClick(); });
    else platform::log_warnf("{} {} has no button", kTag, node().path());
}

// A non-zero kRdmItemKey hides the icon for good: each later attempt to show it ends here again,
// before a wiggle is started.
void Iphone12View::on_enable() {
    if (PlayerPrefs::GetInt(kRdmItemKey, 0) != 0) {
        node().set_active(false);
        return;
    }
    _wiggles = 0;
    Wiggle();
}

// Killing a punch in mid-swing leaves the icon tilted, so the rotation is put back by hand.
void Iphone12View::on_disable() {
    tweens().kill(_wiggle);
    node().set_local_euler({0, 0, 0});
}

void Iphone12View::on_destroy() { _click = {}; }

// Makes one 10° swing after a random wait and starts the next from its completion. With a wait of
// 2 to 4 s and a swing of 0.5 s, the icon moves about every 2.5 to 4.5 s, with a new wait drawn
// each time.
void Iphone12View::Wiggle() {
    platform::PunchDef punch;
    punch.amount = {0, 0, 10};
    platform::TweenDef d = def(0.5, node());
    d.delay = static_cast<double>(context().random().range_float(2.0f, 4.0f));
    // The completion may run after the view is gone; the Ref then yields null and the chain ends.
    // It also ends while the icon is inactive, and on_enable begins a new one.
    platform::Ref<Iphone12View> self(this);
    d.on_complete = [self] {
        if (Iphone12View* me = self.get(); me && me->node().active_in_hierarchy()) {
            ++me->_wiggles;
            me->Wiggle();
        }
    };
    _wiggle = tweens().punch_rotation(node(), punch, d);
}

void Iphone12View::OnClick() {
    PlayButtonSound();
    // The page under the icon is a form drawn over the cash-out canvas: it steps aside for the panel.
    for (platform::Node* n = node().parent(); n; n = n->parent())
        if (n->get<CashOutFormCount>()) {
            // Only the nearest ancestor with a CashOutFormCount is hidden. If there is none, the
            // loop runs out at the root and the panel is still requested below.
            n->set_active(false);
            break;
        }
    CashOutManager::Post(CashOutInfo::OpenIphone13View);
}

// ---- the pop-up's decoration ----

void Iphone12ADPanelAnim::on_enable() {
    auto& tw = tweens();
    // Tweens from an earlier showing are killed first, otherwise two of them would drive the same
    // node.
    for (auto id : _loops) tw.kill(id);
    _loops.clear();
    if (platform::Node* gift = node().find("gift")) {
        platform::TweenDef d = def(2.0, *gift, platform::Ease::InOutSine);
        d.loops = -1;
        d.loop_type = platform::LoopType::Yoyo;
        // A killed yoyo stops anywhere on its path, so the start is set again; the tween to 90
        // then covers the full 30 units each time.
        gift->set_local_position({0, 60, 0});
        _loops.push_back(tw.move_local_axis(*gift, 1, 90, d));  // 30 units up and back in 4 s
    }
    if (platform::Node* light = node().find("highlight")) {
        platform::TweenDef d = def(0.5, *light, platform::Ease::InOutSine);
        d.loops = -1;
        d.loop_type = platform::LoopType::Yoyo;
        // Reset for the same reason as the gift's position: the pulse must run from 1 to 1.1, not
        // from wherever the last one stopped.
        light->set_local_scale({1, 1, 1});
        _loops.push_back(tw.scale(*light, 1.1f, d));
    }
    // The wobble: ±6° swings for 2 s with a slight swell (the fish-eye stand-in), then upright.
    platform::PunchDef wobble;
    wobble.amount = {0, 0, 6};
    wobble.vibrato = 3;
    _loops.push_back(tw.punch_rotation(node(), wobble, def(2.0, node())));
    platform::PunchDef swell;
    swell.amount = {0.04f, 0.04f, 0};
    swell.vibrato = 1;
    _loops.push_back(tw.punch_scale(node(), swell, def(2.0, node())));
    // With no time left on the counter, the first update fires a burst at once instead of after
    // half a second.
    _burst = 0;
}

// Undoes what the tweens and bursts left behind: a cut wobble or swell would keep the node crooked
// or stretched, and cut fades would leave sparkles standing.
void Iphone12ADPanelAnim::on_disable() {
    auto& tw = tweens();
    for (auto id : _loops) tw.kill(id);
    _loops.clear();
    node().set_local_euler({0, 0, 0});
    node().set_local_scale({1, 1, 1});
    // The list can hold sparkles that their own fade has already destroyed; their Ref gives null
    // and they are skipped.
    for (auto& s : _sparkles)
        if (platform::Node* n = s.get()) n->destroy();
    _sparkles.clear();
}

// Counts living sparkles only. The list is pruned just once per burst, so its size alone can be
// too high in between.
int Iphone12ADPanelAnim::Sparkles() const {
    int n = 0;
    for (auto& s : _sparkles) n += s.valid() && !s->destroying() ? 1 : 0;
    return n;
}

// Fires a burst of sparkles every half second. The counter is set back to 0.5 rather than
// increased by it, so a long frame causes one burst and not several to catch up.
void Iphone12ADPanelAnim::update() {
    _burst -= context().clock().delta_time();
    if (_burst > 0) return;
    _burst = 0.5;
    // Dead entries go before the new ones are made, because the loop below limits itself by the
    // list's size.
    std::erase_if(_sparkles, [](const platform::Ref<platform::Node>& s) { return !s.valid() || s->destroying(); });
    auto& random = context().random();
    const int count = static_cast<int>(random.range(17, kMaxSparkles));
    platform::Node* area = node().find("sparkles");
    if (!area) return;
    // The size check is a ceiling of three full bursts: if old sparkles are slow to go, a burst is
    // cut short instead of piling up nodes.
    for (int k = 0; k < count && static_cast<int>(_sparkles.size()) < 3 * kMaxSparkles; ++k) {
        platform::Node& s = area->create_child("Sparkle");
        auto& img = s.add<platform::Image>();
        img.set_picture("Imgs/En/Icons/StarLit");
        img.set_raycast_target(false);
        // Starts fully transparent; the fade below brings the alpha to 1 and back.
        img.set_color({1, 1, 1, 0});
        const float size = random.range_float(10, 26);
        s.set_size({size, size});
        s.set_local_position({random.range_float(-230, 230), random.range_float(-200, 240), 0});
        platform::Ref<platform::Image> ref(&img);
        platform::TweenDef in = def(0.25, s);
        // Two yoyo loops of 0.25 s make one fade in and one fade out, so a sparkle lives 0.5 s.
        in.loops = 2;
        in.loop_type = platform::LoopType::Yoyo;
        // The sparkle's end hangs on the fade being killed, which covers a tween that ran out as
        // well as one that was stopped early.
        in.on_kill = [node = platform::Ref<platform::Node>(&s)] {
            if (platform::Node* n = node.get()) n->destroy();
        };
        // The fade works through these two functions, and both check the Ref because the image can
        // vanish while the tween still runs.
        tweens().fade({[ref] { return ref.valid() ? ref->color() : platform::Color{}; },
                       [ref](platform::Color c) {
                           if (ref.valid()) ref->set_color(c);
                       }},
                      1.0f, in);
        // Half a turn in 0.5 s, the same length as the fade in and out together.
        tweens().rotate_local(s, {0, 0, 180}, def(0.5, s, platform::Ease::Linear), platform::RotateMode::Beyond360);
        _sparkles.emplace_back(&s);
    }
}

// ---- the panel ----

Iphone12Panel* Iphone12Panel::Instance() { return platform::AppContext::current().tree().find_first<Iphone12Panel>(); }

// The order is the order of the prize rows. SyncRows also hands the list's size to PrizeRows.
const std::vector<std::string>& Iphone12Panel::PrizeImages() {
    static const std::vector<std::string> images = {"Imgs/En/Iphone/Phone", "Imgs/En/Iphone/Earbuds",
                                                    "Imgs/En/Iphone/Watch", "Imgs/En/Iphone/Case"};
    return images;
}

platform::Node* Iphone12Panel::Find(const std::string& path) const { return node().find(path); }

// Read from RdmApi on each call; the panel keeps no copy that could fall behind after a credit.
double Iphone12Panel::Balance() const { return RdmNS::RdmApi::GetCash(kCurrency); }

// Gives the pop-up its two outside actions as functions: asking what may be shown for a currency
// and event, and paying the result. The pop-up itself thus needs no direct call to RdmApi for
// them.
std::unique_ptr<PuzzlePopup> Iphone12Panel::MakePopup() {
    return std::make_unique<PuzzlePopup>(
        [](const std::string& c, const std::string& e) { return RdmNS::RdmApi::ShowCollectWithEvent(c, e); },
        [](const RdmNS::CanShowResult& r, int multiple) {
            // The multiple is applied to a copy, so the result the pop-up passed in keeps its
            // single amount. A value of 1.5 with a multiple of 2 is credited as 3.
            RdmNS::CanShowResult paid = r;
            paid.value = r.value * multiple;
            RdmNS::RdmApi::CollectCash(paid);
        });
}

void Iphone12Panel::awake() {
    // A missing button is logged and skipped, so one gap in the template does not stop the
    // remaining buttons from being connected.
    auto bind = [this](const std::string& path, std::function<void()> f) {
        auto* b = button_of(Find(path));
        if (!b) {
            platform::log_warnf("{} {} has no button \"{}\"", kTag, node().path(), path);
            return;
        }
        _connections.push_back(b->on_click().connect(std::move(f)));
    };
    bind("header/backBtn", [this] { OnClickBack(); });
    // The tab is captured by value; capturing the loop variable by reference would leave the
    // handler with a dangling reference.
    for (const char* tab : kTabs) bind(fmt::format("tabs/{}", tab), [this, tab] { ShowTab(tab); });
    for (int i = 0; i < AwardBubbles::kBubbles; ++i)
        bind(fmt::format("earn/AwardContent/Bubble{}", i), [this, i] { OnClickBubble(i); });
    for (int i = 0; i < IphoneTasks::kTasks; ++i)
        bind(fmt::format("earn/tasks/Task{}/btn", i), [this, i] { OnClickTask(i); });
    bind("spin/spinBtn", [this] { OnClickSpin(); });
    bind("prizes/pager/prevBtn", [this] { OnClickPage(-1); });
    bind("prizes/pager/nextBtn", [this] { OnClickPage(1); });
    bind("AdView/panel/watchAdBtn", [this] { OnClickWatchAd(); });
    // This button and double_RedeemBtn both take the prize without an advert. SyncPopup shows one
    // or the other, depending on the pick condition.
    bind("AdView/panel/noADBtn", [this] { OnClickTake(); });
    bind("AdView/panel/double_RedeemBtn", [this] { OnClickTake(); });
    bind("AdView/panel/closeBtn", [this] { OnClickClose(); });
    _connections.push_back(MessageCenter::Listen(CashOutInfo::Iphone12UpdatePuzzleAmount, [this](const MessageEntity*) {
        RefreshAll();
    }));
    // The bubble pictures are cached keys that on_enable does not rebuild, so they must change
    // here even while the panel is hidden. The texts can wait, because on_enable refreshes them.
    _connections.push_back(MessageCenter::Listen(MessageName::AmendInitLanguageTool, [this](const MessageEntity*) {
        SetBubbleImages();
        if (node().active_in_hierarchy()) RefreshAll();
    }));
    // Must come before the first on_enable work on the bubbles, since SyncBubble reads its picture
    // keys from this table.
    SetBubbleImages();
    if (platform::Node* ad = Find("AdView")) ad->set_active(false);
}

void Iphone12Panel::on_destroy() { _connections.clear(); }

// Fills the table that SyncBubble looks pictures up in: images 0 to 7 share the piece card, 8 and
// 9 are localized coin pictures. Bubbles that already have an image are redrawn; a negative image
// means none has been dealt yet.
void Iphone12Panel::SetBubbleImages() {
    for (int i = 0; i < 8; ++i) _bubblePictures[static_cast<size_t>(i)] = kCardPicture;
    _bubblePictures[8] = localized_picture("P1/icon_003");
    _bubblePictures[9] = localized_picture("P2/icon_003");
    for (int i = 0; i < AwardBubbles::kBubbles; ++i)
        if (_bubbles.Image(i) >= 0) SyncBubble(i);
}

// Starts a fresh showing: bubbles are dealt again and grow from nothing, and all views are brought
// in line with the models. Without a pop-up model it does nothing, and update has the same guard.
void Iphone12Panel::on_enable() {
    if (!_popup) return;
    auto& random = context().random();
    _bubbles.Reshuffle(random);
    for (int i = 0; i < AwardBubbles::kBubbles; ++i) {
        // Each bubble starts drifting up or down by chance, so they do not all move in step.
        _gravity[static_cast<size_t>(i)] = random.range(0, 1) == 0 ? -1.0f : 1.0f;
        _floatY[static_cast<size_t>(i)] = 0;
        SyncBubble(i);
        if (platform::Node* b = Find(fmt::format("earn/AwardContent/Bubble{}", i))) {
            // Scaled to zero before the tween, which then grows the bubble to full size from
            // there.
            b->set_local_scale({0, 0, 1});
            _bubbleTween[static_cast<size_t>(i)] = tweens().scale(*b, 1.0f, def(kBubbleSeconds, *b, platform::Ease::OutBack));
        }
    }
    // The entries are built once per panel. The flag is set only after the container and the hook
    // were both present, so an attempt that lacked one of them is repeated at the next opening.
    if (!_redeemBuilt) {
        platform::Node* content = Find("prizes/RedeemContent");
        auto& hooks = IphonePrizeHooks::Get();
        if (content && hooks.build_redeem_entries) {
            // The panel cannot scroll: the entries are paged inside the container's height, which
            // the template keeps clear of the banner strip (read before the column grows it).
            const float pageHeight = content->size().y;
            hooks.build_redeem_entries(*this, *content);
            if (auto* list = content->get<Iphone13_RedeemList>()) list->SetPageHeight(pageHeight);
            _redeemBuilt = true;
        }
    }
    // ShowTab refuses while the wheel blocks scrolling, in which case the tab from before stays.
    ShowTab("earn");
    RefreshAll();
    SyncWheel();
    SyncPopup();
}

// Brings balance, lists, tasks and fixed texts up to date. The redeem list is refreshed before
// SyncRows and SyncPager because they read its count and pages. The fixed texts are set each time
// so that a language change reaches them.
void Iphone12Panel::RefreshAll() {
    SetBalanceText();
    if (platform::Node* content = Find("prizes/RedeemContent"))
        if (auto* list = content->get<Iphone13_RedeemList>()) list->RefreshAll();
    SyncRows();
    SyncPager();
    SyncTasks();
    SetNodeText(Find("header/titleText"), Localized("iPhone Prize"));
    SetNodeText(Find("earn/bubblesTitle"), Localized("Tap the bubbles to win pieces"));
    SetNodeText(Find("earn/tasksTitle"), Localized("Level tasks"));
    SetNodeText(Find("prizes/title"), Localized("Collect pieces to win a prize"));
    SetNodeText(Find("tabs/earn/text"), Localized("Earn"));
    SetNodeText(Find("tabs/spin/text"), Localized("Spin"));
    SetNodeText(Find("tabs/prizes/text"), Localized("Prizes"));
}

// Header and pop-up show the same string, formatted once, so the two cannot differ.
void Iphone12Panel::SetBalanceText() {
    const std::string text = PuzzleText(Balance());
    SetNodeText(Find("header/balance/amountText"), text);
    SetNodeText(Find("AdView/balance/amountText"), text);
}

// Recomputes the rows from the redeem items and the balance, then lays them out. The rows are
// stored before the container is looked up, so Rows() is current even when there is nothing to
// draw them in.
void Iphone12Panel::SyncRows() {
    const auto* items = RdmNS::RdmApi::GetAllItems(kCurrency);
    // A lasting empty list to refer to when GetAllItems returns null; PrizeRows then simply gets
    // no items.
    static const std::vector<RdmNS::RdmItem> none;
    _rows = PrizeRows(items ? *items : none, Balance(), PrizeImages().size());
    platform::Node* content = Find("prizes/PrizesContent");
    if (!content) return;
    // The redeem entries carry the same prize row (name, picture, progress): while they are there
    // the panel's own rows stay hidden, so each prize shows once.
    const Iphone13_RedeemList* list = RedeemList();
    show_node(content, !list || list->Count() == 0);
    for (size_t i = 0; i < _rows.size(); ++i) {
        const std::string name = fmt::format("Row{}", i);
        platform::Node* row = content->child(name);
        // A row is created from the template the first time its index is needed and found again by
        // name later, so repeated refreshes do not add nodes.
        if (!row) {
            row = context().templates().instantiate(std::string_view("Iphone12PrizeRow"), content);
            if (!row) return;
            row->set_name(name);
        }
        // Rows are stacked downwards 120 units apart: row 0 at 0, row 2 at -240.
        row->set_local_position({0, -static_cast<float>(i) * 120.0f, 0});
        const auto& images = PrizeImages();
        // Rows past the end of the picture list reuse its last picture: with 4 images, row 5 gets
        // index 3.
        set_picture(row->find("icon"), images[std::min(i, images.size() - 1)]);
        SetNodeText(row->find("nameText"), Localized(_rows[i].name.c_str()));
        SetNodeText(row->find("valueText"), _rows[i].text);
        if (auto* img = row->find("bar/fill") ? row->find("bar/fill")->get<platform::Image>() : nullptr)
            img->set_fill_amount(_rows[i].fill);
    }
    for (size_t i = _rows.size(); platform::Node* extra = content->child(fmt::format("Row{}", i)); ++i) extra->set_active(false);
}

// Looked up on each call because the component comes only with the redeem entries. Callers must be
// ready for null until then.
Iphone13_RedeemList* Iphone12Panel::RedeemList() const {
    platform::Node* content = Find("prizes/RedeemContent");
    return content ? content->get<Iphone13_RedeemList>() : nullptr;
}

// Without a list the panel counts as one page and the pager is hidden. Pages count from 0 but are
// shown from 1: page 0 of 3 reads "1/3", with the previous button off and the next one on, since 0
// + 1 < 3.
void Iphone12Panel::SyncPager() {
    platform::Node* pager = Find("prizes/pager");
    if (!pager) return;
    const Iphone13_RedeemList* list = RedeemList();
    const int pages = list ? list->Pages() : 1, page = list ? list->Page() : 0;
    show_node(pager, pages > 1);
    // Like the tabs, the page buttons rest while the light walks.
    const bool enabled = _wheel.ScrollEnabled();
    set_interactable(pager->find("prevBtn"), enabled && page > 0);
    set_interactable(pager->find("nextBtn"), enabled && page + 1 < pages);
    SetNodeText(pager->find("pageText"), fmt::format("{}/{}", page + 1, pages));
}

// The page turns inside the condition: ShowPage is reached only if there is a list and the wheel
// allows scrolling. If it refuses the step, there is neither a sound nor a redraw.
bool Iphone12Panel::OnClickPage(int step) {
    Iphone13_RedeemList* list = RedeemList();
    if (!list || !_wheel.ScrollEnabled() || !list->ShowPage(list->Page() + step)) return false;
    PlayButtonSound();
    SyncPager();
    return true;
}

// Redraws each task's bar, label, button and prize picture from the level and the claim state. It
// is called again when a claim starts and when it is answered.
void Iphone12Panel::SyncTasks() {
    const int level = TestLevel();
    for (int i = 0; i < IphoneTasks::kTasks; ++i) {
        platform::Node* task = Find(fmt::format("earn/tasks/Task{}", i));
        if (!task) continue;
        const int need = IphoneTasks::kLevels[static_cast<size_t>(i)];
        // BarWidth is measured against kBarWidth, while the template's bar may have another size.
        // The ratio carries it over: half of kBarWidth fills half of the real bar.
        if (platform::Node* fill = task->find("bar/fill"))
            fill->set_size({IphoneTasks::BarWidth(i, level) * task->find("bar")->size().x / IphoneTasks::kBarWidth,
                            fill->size().y});
        // The level is capped at the goal in the label, so level 12 on a goal of 10 reads "10/10".
        SetNodeText(task->find("bar/label"), fmt::format("{}/{}", std::min(level, need), need));
        const bool claimed = IphoneTasks::Claimed(i);
        // A claim still waiting for its answer keeps the button off, so the same task cannot be
        // asked for twice.
        const bool pressable = IphoneTasks::Pressable(i, level) && !_taskPending[static_cast<size_t>(i)];
        platform::Node* btn = task->find("btn");
        set_interactable(btn, pressable);
        set_picture(btn, pressable ? "Imgs/En/UI/ButtonGreen" : "Imgs/En/UI/ButtonGray");
        SetNodeText(btn ? btn->find("text") : nullptr,
                    claimed ? Localized("Claimed") : Localized("Reach Level *", std::to_string(need)));
        const IphonePrize prize = IphoneTasks::PrizeOf(i);
        set_picture(task->find("icon"), prize.currency == "PayPal" ? localized_picture("P1/icon_003")
                                        : prize.currency == "Amazon" ? localized_picture("P2/icon_003")
                                                                     : std::string(kCardPicture));
    }
}

// Draws the image the model has dealt to bubble i. Before the first deal the image is negative and
// could not index the picture table, so the bubble is left as it is.
void Iphone12Panel::SyncBubble(int i) {
    platform::Node* b = Find(fmt::format("earn/AwardContent/Bubble{}", i));
    if (!b) return;
    const int image = _bubbles.Image(i);
    if (image < 0) return;
    platform::Node* icon = b->find("icon");
    set_picture(icon, _bubblePictures[static_cast<size_t>(image)]);
    // Piece cards are drawn at 1.5 times size, the coins at half.
    const float s = image < 8 ? 1.5f : 0.5f;
    // From a base of 60 units, piece cards come out at 90 and coins at 30.
    if (icon) icon->set_size({60 * s, 60 * s});
}

// Copies the wheel's state to buttons, tabs, pager and lights. It also records the back button and
// light it has shown, which update compares with the model to decide when another call is due.
void Iphone12Panel::SyncWheel() {
    const bool free = SpinWheel::FreeAt(CashOutManager::getDataTimeNetwork());
    _wasFree = free;
    platform::Node* btn = Find("spin/spinBtn");
    set_interactable(btn, _wheel.ButtonEnabled());
    if (btn) {
        if (platform::Node* t = btn->find("onSpinImg")) t->set_active(free);
        if (platform::Node* t = btn->find("offSpinImg")) t->set_active(!free);
        SetNodeText(btn->find("text"), Localized(free ? "Free spin" : "Spin"));
    }
    _backShown = _wheel.BackEnabled();
    set_interactable(Find("header/backBtn"), _backShown);
    // The tabs rest while the light walks, in line with ShowTab, which refuses then as well.
    for (const char* tab : kTabs) set_interactable(Find(fmt::format("tabs/{}", tab)), _wheel.ScrollEnabled());
    SyncPager();
    const int lit = _wheel.LitImage();
    // This runs on every frame of a spin, so the lights are walked through only when the lit one
    // has changed. A value that matches no position turns them all off.
    if (lit != _shownLit) {
        _shownLit = lit;
        for (int k = 0; k < SpinWheel::kPositions; ++k)
            if (platform::Node* l = Find(fmt::format("spin/spinItems/Item{}/light", k))) l->set_active(k == lit);
    }
    SetNodeText(Find("spin/hint"), Localized(free ? "One free spin every day" : "Watch a video to spin again"));
}

// The panel's frame step: advances the wheel and the pop-up, redraws what they changed, and moves
// the bubbles. The models have no clock of their own here; they move on by the dt passed to Tick.
void Iphone12Panel::update() {
    if (!_popup) return;
    const double dt = context().clock().delta_time();
    // Tick returns a prize only on the frame that yields one. Give may open the pop-up right away,
    // so the pop-up's own Tick below already counts this frame.
    if (auto prize = _wheel.Tick(dt)) {
        PlayButtonSound();
        Give(*prize);
    }
    _popup->Tick(dt);
    _second += dt;
    // Once a second a new calendar day may free the next spin; while the wheel moves, every frame.
    if (_second >= 1.0 || _wheel.Phase() != WheelPhase::Idle || _wheel.LitImage() != _shownLit ||
        _wheel.BackEnabled() != _backShown) {
        // Cleared only when the full second has passed; calls caused by a moving wheel do not
        // restart the count.
        if (_second >= 1.0) _second = 0;
        SyncWheel();
    }
    // Read after the Tick above, so the close button appears on the very frame the model allows
    // it.
    if (platform::Node* close = Find("AdView/panel/closeBtn")) close->set_active(_popup->CloseShown());
    // An entry that opens or completes deals the pages again.
    if (_tab == "prizes") SyncPager();
    // The bubbles float up or down inside their band and shake when they touch its edge.
    for (int i = 0; i < AwardBubbles::kBubbles; ++i) {
        const auto k = static_cast<size_t>(i);
        platform::Node* b = Find(fmt::format("earn/AwardContent/Bubble{}", i));
        // A tapped bubble is busy shrinking; its float offset stays put until it has been renewed.
        if (!b || _bubbles.Tapped(i)) continue;
        _floatY[k] += _gravity[k] * kFloatSpeed * static_cast<float>(dt);
        if (std::abs(_floatY[k]) >= kFloatRange) {
            // Put back on the edge before turning round. Left outside after a long frame, the
            // bubble could still be past the edge on the next one, turn again and stay stuck
            // there.
            _floatY[k] = std::clamp(_floatY[k], -kFloatRange, kFloatRange);
            _gravity[k] = -_gravity[k];
            platform::ShakeDef shake;
            shake.strength = {0.12f, 0.12f, 0};
            // Growing, shrinking and shaking all drive the scale, so no shake starts while an
            // earlier tween of this bubble is alive.
            if (!tweens().alive(_bubbleTween[k])) _bubbleTween[k] = tweens().shake_scale(*b, shake, def(0.4, *b));
        }
        const auto& p = AwardBubbles::kPositions[k];
        // Computed from the fixed position plus the offset, not added to the last position, so no
        // error builds up over time.
        b->set_local_position({p[0], p[1] + _floatY[k], 0});
    }
}

// Switches page and button colours together. An unknown name or a walking light returns false and
// changes nothing. The page nodes carry the same names as the tabs.
bool Iphone12Panel::ShowTab(const std::string& name) {
    if (std::find(kTabs.begin(), kTabs.end(), name) == kTabs.end() || !_wheel.ScrollEnabled()) return false;
    _tab = name;
    for (const char* tab : kTabs) {
        if (platform::Node* page = Find(tab)) page->set_active(name == tab);
        set_picture(Find(fmt::format("tabs/{}", tab)), name == tab ? "Imgs/En/UI/ButtonOrange" : "Imgs/En/UI/ButtonBlue");
    }
    return true;
}

// While the wheel holds the back button, the panel stays open and the press makes no sound.
bool Iphone12Panel::OnClickBack() {
    if (!_wheel.BackEnabled()) return false;
    PlayButtonSound();
    node().set_active(false);
    return true;
}

// The key is remembered, not the translated text, so the stored tip does not depend on the
// language.
void Iphone12Panel::Tip(const char* key) {
    _tip = key;
    Velmora::ToolUtil::TipsView::Instance().OpenTipsView(Localized(key));
}

// Hands out a prize by one of two ways. Popup prizes go to the panel's own pop-up; others are
// asked of the broker, and only those are counted in _claims. A noAdCall may run twice, so it must
// cope with that.
void Iphone12Panel::Give(const IphonePrize& prize, std::function<void()> succeCall, std::function<void()> noAdCall) {
    if (prize.Popup()) {
        OpenIphone12AdView(prize.currency, prize.event, std::move(succeCall), std::move(noAdCall));
        return;
    }
    ++_claims;
    auto& broker = CashOutInstance::Instance();
    // Has to be read before the call: afterwards an open view could belong to this request or to
    // an earlier claim, and the two could not be told apart.
    const bool busy = broker.IsRecvieView();
    // succeCall can be moved away, but noAdCall is copied because the check below may still need
    // it.
    broker.OpenRecvieView(prize.currency, prize.event, std::move(succeCall), noAdCall, /*ingore=*/true, /*isRestore=*/true);
    // A request the broker ignored (another claim runs, the feature closed) gets no answer; the
    // callers' failure callbacks tolerate a second call.
    if ((busy || !broker.IsRecvieView()) && noAdCall) noAdCall();
}

PopupOpen Iphone12Panel::OpenIphone12AdView(const std::string& currency, const std::string& state,
                                           std::function<void()> succeCall, std::function<void()> noAdCall) {
    if (!_popup) return PopupOpen::Ignored;
    // The panel itself is a form; only another form over it (a page, the claim view's forms) refuses.
    const int own = node().active_in_hierarchy() ? 1 : 0;
    const PopupOpen r = _popup->Open(currency, state, std::move(succeCall), std::move(noAdCall),
                                     CashOutManager::CashOutBool(), CashOutManager::FormCount() > own);
    platform::log_infof("{} pop-up ({}, {}): {}", kTag, currency, state, ToString(r));
    // Credited needs no button press, so it gets the same closing steps as a taken prize: coins,
    // refresh and Recover.
    if (r == PopupOpen::Credited) {
        FlyCoins();
        RefreshAll();
        Recover();
    } else if (r == PopupOpen::Shown) {
        // Keeps the balance over the pop-up. Recover takes it down again some time after the prize
        // is settled.
        _lifted = true;
        if (platform::Node* ad = Find("AdView")) {
            ad->set_active(true);
            if (platform::Node* panel = ad->find("panel")) {
                panel->set_local_scale({0.7f, 0.7f, 1});
                tweens().scale(*panel, 1.0f, def(0.3, *panel, platform::Ease::OutBack));
            }
        }
        SetBalanceText();
    }
    // Runs for every outcome, so the nodes match the model also when the request was refused.
    SyncPopup();
    return r;
}

// Draws the pop-up from its model. Panel and dimming follow Visible, the balance follows _lifted,
// and AdView is switched off only when both are over, so after a claim the balance can remain
// alone for a while.
void Iphone12Panel::SyncPopup() {
    platform::Node* ad = Find("AdView");
    if (!ad || !_popup) return;
    const bool visible = _popup->Visible();
    if (platform::Node* panel = ad->find("panel")) panel->set_active(visible);
    if (platform::Node* dim = ad->find("dim")) dim->set_active(visible);
    if (platform::Node* bal = ad->find("balance")) bal->set_active(_lifted);
    if (!visible && !_lifted) ad->set_active(false);
    if (!visible) return;
    const auto& r = _popup->Result();
    // The double rule changes the layout: the "x2" badge appears, the advert button reads
    // "Double", and "No, thanks" takes the place of the plain "Claim" button.
    const bool dbl = r.pickCondition == RdmNS::PickCondition::doubleRule;
    SetNodeText(ad->find("panel/puzzleCountText"), PuzzleText(Balance()));
    SetNodeText(ad->find("panel/increaseText"), "+" + PuzzleText(r.value));
    SetNodeText(ad->find("panel/title"), Localized("Congratulations!"));
    if (platform::Node* m = ad->find("panel/multipleObj")) {
        m->set_active(dbl);
        SetNodeText(m->find("text"), fmt::format("x{}", 2));
    }
    if (platform::Node* b = ad->find("panel/watchAdBtn")) {
        b->set_active(_popup->AdvertButton());
        SetNodeText(b->find("text"), Localized(dbl ? "Double" : "Claim"));
    }
    if (platform::Node* b = ad->find("panel/noADBtn")) {
        // Excluding the double rule here means this button and double_RedeemBtn never show
        // together.
        b->set_active(_popup->TakeButton() && !dbl);
        SetNodeText(b->find("text"), Localized("Claim"));
    }
    if (platform::Node* b = ad->find("panel/double_RedeemBtn")) {
        b->set_active(dbl);
        SetNodeText(b->find("text"), Localized("No, thanks"));
    }
}

// Sends five cards from the pop-up's gift to the balance icon. If either node is missing the
// effect is left out; the credit does not depend on it.
void Iphone12Panel::FlyCoins() {
    platform::Node* from = Find("AdView/panel/gift");
    platform::Node* to = Find("header/balance/icon");
    if (!from || !to) return;
    for (int k = 0; k < 5; ++k) {
        // Made a child of the panel and not of the pop-up, so the cards keep flying after the
        // pop-up has been hidden.
        platform::Node& coin = node().create_child("FlyCoin");
        auto& img = coin.add<platform::Image>();
        img.set_picture(kCardPicture);
        img.set_raycast_target(false);
        coin.set_size({44, 44});
        coin.set_world_position(from->world_position());
        // All cards leave together but take 0.5 to 0.82 s, so they land 0.08 s apart.
        platform::TweenDef d = def(0.5 + 0.08 * k, coin, platform::Ease::InQuad);
        d.on_kill = [c = platform::Ref<platform::Node>(&coin)] {
            if (platform::Node* n = c.get()) n->destroy();
        };
        tweens().move(coin, to->world_position(), d);
    }
}

void Iphone12Panel::Recover() {
    // The mark is already clear in the model; the balance stays over the pop-up one more second.
    tweens().kill(_recover);
    platform::TweenDef d = def(kRecoverSeconds, node());
    platform::Ref<Iphone12Panel> self(this);
    d.on_complete = [self] {
        if (Iphone12Panel* me = self.get()) {
            // Another pop-up may have opened during the wait. In that case the balance has to stay
            // up with it.
            me->_lifted = me->_popup && me->_popup->Visible();
            me->SyncPopup();
        }
    };
    _recover = tweens().wait(d);
    // The pop-up itself is hidden now if the model has closed it; only the balance waits for the
    // tween.
    SyncPopup();
}

// Takes the prize as it stands. The model checks the ticket and may refuse, and then only the
// button sound has happened.
bool Iphone12Panel::OnClickTake() {
    PlayButtonSound();
    if (!_popup->Take(_popup->Ticket())) return false;
    FlyCoins();
    RefreshAll();
    Recover();
    return true;
}

// Asks for a reward advert and settles the pop-up from its answer. The ticket is read first and
// goes into each callback, so an answer for an earlier pop-up is refused by the model and does not
// touch the current one.
bool Iphone12Panel::OnClickWatchAd() {
    PlayButtonSound();
    const uint64_t ticket = _popup->Ticket();
    if (!_popup->AdvertStarted(ticket)) return false;
    SyncPopup();
    auto& hooks = ClaimAdvertHooks::Get();
    platform::Ref<Iphone12Panel> self(this);
    // Shared by the skipped and the missing advert, which differ only in the tip. The tip is shown
    // only if the model accepts the failure, so a repeated or late call stays silent.
    auto failed = [self, ticket](const char* tip) {
        Iphone12Panel* me = self.get();
        if (!me || !me->_popup->AdvertFailed(ticket)) return;
        me->Tip(tip);
        me->Recover();
    };
    if (!hooks.show_reward) {
        // With no advert hook set, the press ends like an advert that was not available. The
        // result is still true, because the press itself was accepted.
        failed(kTipNoAd);
        return true;
    }
    hooks.show_reward(
        _popup->Currency(), _popup->State(),
        [self, ticket] {
            Iphone12Panel* me = self.get();
            if (!me || !me->_popup->AdvertSucceeded(ticket)) return;
            me->FlyCoins();
            me->RefreshAll();
            me->Recover();
        },
        [failed] { failed(kTipSkip); }, [failed] { failed(kTipNoAd); });
    return true;
}

// Closing takes two steps: Close accepts the press, and Closed finishes it once the interstitial
// is done. With no interstitial hook both happen in the same call.
bool Iphone12Panel::OnClickClose() {
    const uint64_t ticket = _popup->Ticket();
    if (!_popup->Close(ticket)) return false;
    PlayButtonSound();
    platform::Ref<Iphone12Panel> self(this);
    auto closed = [self, ticket] {
        Iphone12Panel* me = self.get();
        if (!me || !me->_popup->Closed(ticket)) return;
        me->Recover();
    };
    auto& hooks = ClaimAdvertHooks::Get();
    if (hooks.show_interstitial) hooks.show_interstitial(_popup->Currency(), _popup->State(), closed);
    else closed();
    return true;
}

// Taps a bubble: the model hands over its prize, Give passes it on, and the bubble shrinks, gets a
// new image and grows back. If Tap returns nothing, no sound is played and nothing is given.
bool Iphone12Panel::OnClickBubble(int i) {
    if (i < 0 || i >= AwardBubbles::kBubbles) return false;
    auto prize = _bubbles.Tap(i);
    if (!prize) return false;
    PlayButtonSound();
    Give(*prize);
    platform::Node* b = Find(fmt::format("earn/AwardContent/Bubble{}", i));
    if (!b) {
        // With no node there is no shrink tween to renew the bubble later, so it is done at once;
        // otherwise it would stay tapped.
        _bubbles.Renew(i, context().random());
        return true;
    }
    auto& tw = tweens();
    // Stops a growth or shake still under way, which would pull the scale against the shrinking.
    tw.kill(_bubbleTween[static_cast<size_t>(i)]);
    platform::TweenDef shrink = def(kBubbleSeconds, *b, platform::Ease::InBack);
    platform::Ref<Iphone12Panel> self(this);
    // Hung on the kill rather than on completion: a shrink that is cut off must renew the bubble
    // too, or it would remain tapped.
    shrink.on_kill = [self, i] {
        Iphone12Panel* me = self.get();
        if (!me) return;
        // Killed or finished, the bubble frees its picture and grows back with a new one.
        me->_bubbles.Renew(i, me->context().random());
        me->SyncBubble(i);
        if (platform::Node* n = me->Find(fmt::format("earn/AwardContent/Bubble{}", i)))
            me->_bubbleTween[static_cast<size_t>(i)] =
                tweens().scale(*n, 1.0f, def(kBubbleSeconds, *n, platform::Ease::OutBack));
    };
    _bubbleTween[static_cast<size_t>(i)] = tw.scale(*b, 0.0f, shrink);
    return true;
}

// Starts a spin or the advert that pays for one. A free press needs nothing more here, since
// update moves the wheel on through Tick and receives the prize. The number of lights is drawn
// before the press and goes unused if the press is ignored.
SpinWheel::Press Iphone12Panel::OnClickSpin() {
    uint64_t ticket = 0;
    const int lights = static_cast<int>(context().random().range(SpinWheel::kMinLights, SpinWheel::kMaxLights));
    const auto press = _wheel.OnPress(CashOutManager::getDataTimeNetwork(), lights, &ticket);
    if (press == SpinWheel::Press::Ignored) return press;
    PlayButtonSound();
    // Buttons and tabs are redrawn before the advert is asked for, because its answer may come
    // back within the call.
    SyncWheel();
    if (press == SpinWheel::Press::Advert) {
        platform::Ref<Iphone12Panel> self(this);
        auto failed = [self, ticket](const char* tip) {
            Iphone12Panel* me = self.get();
            if (!me || !me->_wheel.AdvertFailed(ticket)) return;
            me->Tip(tip);
            me->SyncWheel();
        };
        auto& hooks = ClaimAdvertHooks::Get();
        if (!hooks.show_reward) failed(kTipNoAd);
        else
            hooks.show_reward(
                "", "",
                [self, ticket] {
                    // Only an accepted ticket redraws the wheel; an answer to an earlier press is
                    // dropped.
                    if (Iphone12Panel* me = self.get(); me && me->_wheel.AdvertSucceeded(ticket)) me->SyncWheel();
                },
                [failed] { failed(kTipSkip); }, [failed] { failed(kTipNoAd); });
    }
    return press;
}

// Claims a level task. Nothing happens for an index out of range, a task already waiting for an
// answer, or one that cannot be pressed at the current level.
bool Iphone12Panel::OnClickTask(int i) {
    if (i < 0 || i >= IphoneTasks::kTasks) return false;
    const auto k = static_cast<size_t>(i);
    if (_taskPending[k] || !IphoneTasks::Pressable(i, TestLevel())) return false;
    PlayButtonSound();
    // Set before Give because the answer can arrive while Give is still running; done would then
    // find no pending claim and drop it.
    _taskPending[k] = true;
    platform::Ref<Iphone12Panel> self(this);
    auto done = [self, k](bool claimed) {
        Iphone12Panel* me = self.get();
        // The first answer clears the flag and later ones stop here. This is what lets Give call
        // the failure callback a second time without undoing a success.
        if (!me || !me->_taskPending[k]) return;
        me->_taskPending[k] = false;
        // Marked only on success, so a failed claim leaves the task open for another press.
        if (claimed) IphoneTasks::MarkClaimed(static_cast<int>(k));
        me->SyncTasks();
    };
    SyncTasks();
    Give(IphoneTasks::PrizeOf(i), [done] { done(true); }, [done] { done(false); });
    return true;
}

void Iphone12Panel::AddRedeemCount(int count) {
    auto& hooks = IphonePrizeHooks::Get();
    if (hooks.add_redeem_count) hooks.add_redeem_count(count);
}

// ---- install and driver ----

namespace {

using Json = platform::Automation::Json;

// Turns a missing panel into an error for the automation caller, so the queries below can use the
// panel without a check of their own.
Iphone12Panel& panel_or_throw() {
    Iphone12Panel* p = Iphone12Panel::Instance();
    if (!p) throw platform::AutomationError("the iPhone prize panel is not built");
    return *p;
}

// Reads the first argument as an index from 0 to hi, both included. It is compared as a 64-bit
// number before the cast, so a huge value is refused instead of wrapping into range. Callers pass
// the count minus one.
int int_arg(const Json& args, int hi, const char* what) {
    if (!args.is_array() || args.empty() || !args[0].is_number_integer() || args[0].get<int64_t>() < 0 ||
        args[0].get<int64_t>() > hi)
        throw platform::AutomationError(fmt::format("argument 1 ({}) must be an integer from 0 to {}", what, hi));
    return static_cast<int>(args[0].get<int64_t>());
}

// Gathers the state of panel, wheel, pop-up, tasks and lists for automation without changing it.
// The prize rows are those of the last SyncRows, while the balance is read afresh.
Json panel_json() {
    Iphone12Panel& p = panel_or_throw();
    const auto& w = p.Wheel();
    const auto& pop = p.Popup();
    Json bubbles = Json::array();
    for (int i = 0; i < AwardBubbles::kBubbles; ++i)
        bubbles.push_back(Json{{"index", p.Bubbles().Image(i)}, {"tapped", p.Bubbles().Tapped(i)}});
    Json tasks = Json::array();
    for (int i = 0; i < IphoneTasks::kTasks; ++i)
        tasks.push_back(Json{{"level", IphoneTasks::kLevels[static_cast<size_t>(i)]},
                             {"claimed", IphoneTasks::Claimed(i)},
                             {"pressable", IphoneTasks::Pressable(i, p.TestLevel())},
                             {"pending", p.TaskPending(i)}});
    Json rows = Json::array();
    for (const auto& r : p.Rows()) rows.push_back(Json{{"name", r.name}, {"price", r.price}, {"fill", r.fill}, {"text", r.text}});
    Json page;  // null while the panel has no redeem entries
    if (const Iphone13_RedeemList* list = p.RedeemList(); list && list->Count() > 0) {
        const platform::Node* rowsNode = p.node().find("prizes/PrizesContent");
        page = Json{{"page", list->Page()},
                    {"pages", list->Pages()},
                    {"shown", list->Shown()},
                    {"rowsShown", rowsNode && rowsNode->active_self()}};
    }
    platform::Node* icon = nullptr;
    // The icon belongs to the manager's views and not to the panel. With no manager or no such
    // view, "iconShown" is reported as false.
    if (auto* mgr = CashOutInstance::Instance().CashOutMrg()) icon = mgr->View("Iphone12View");
    return Json{
        {"shown", p.node().active_in_hierarchy()},
        {"tab", p.Tab()},
        {"iconShown", icon ? icon->active_self() : false},
        {"balance", p.Balance()},
        {"balanceText", PuzzleText(p.Balance())},
        {"level", p.TestLevel()},
        {"tip", p.LastTip()},
        {"claimsAsked", p.ClaimsAsked()},
        {"bubbles", bubbles},
        {"wheel", Json{{"free", SpinWheel::FreeAt(CashOutManager::getDataTimeNetwork())},
                       {"phase", ToString(w.Phase())},
                       {"spinning", w.Phase() == WheelPhase::Spinning || w.Phase() == WheelPhase::Holding},
                       {"buttonEnabled", w.ButtonEnabled()},
                       {"backEnabled", w.BackEnabled()},
                       {"lights", w.Lights()},
                       {"step", w.Step()},
                       {"litPosition", w.LitPosition()},
                       {"litImage", w.LitImage()},
                       {"lastImage", w.LastImage()},
                       {"lastPrize", w.LastImage() < 0 ? Json() : Json(SpinWheel::PrizeOf(w.LastImage()).event)},
                       {"spins", w.Spins()},
                       {"lastFree", PlayerPrefs::GetString(SpinWheel::kLastSpinKey)}}},
        {"popup", Json{{"open", pop.IsOpen()},
                       {"visible", pop.Visible()},
                       {"currency", pop.Currency()},
                       {"state", pop.State()},
                       {"pick", RdmNS::ToString(pop.Result().pickCondition)},
                       {"value", pop.Result().value},
                       {"multiple", pop.Multiple()},
                       {"advertButton", pop.AdvertButton()},
                       {"takeButton", pop.TakeButton()},
                       {"closeShown", pop.CloseShown()},
                       {"credits", pop.Credits()},
                       {"credited", pop.Credited()}}},
        {"tasks", tasks},
        {"prizes", rows},
        {"redeemPage", page}};
}

}  // namespace

// Registers the three behaviours, the redeem builder, the icon listener and the automation
// queries. The builder has to be in the hooks by the time the panel is enabled, or that showing
// has no redeem entries.
void install_iphone_prize(platform::AppContext& ctx) {
    ctx.behaviours().add<Iphone12View>("Iphone12View");
    ctx.behaviours().add<Iphone12Panel>("Iphone12Panel");
    ctx.behaviours().add<Iphone12ADPanelAnim>("Iphone12ADPanelAnim");
    auto& hooks = ctx.service<IphonePrizeHooks>();
    // The redeem entries of the prize list ("OnClickRedeemBtn" and "OpenShoppingView", the account
    // entry for the panel's prize, are answered by the redeem entries' install).
    hooks.build_redeem_entries = [](Iphone12Panel&, platform::Node& content) { BuildIphoneRedeemEntries(content); };
    // The connection is kept in the hooks service, so it outlasts this function. The icon is shown
    // only if the message says so and the feature is open; even then its own on_enable may hide it
    // again.
    hooks.listeners.push_back(MessageCenter::Listen(CashOutInfo::SetIphone12View, [](const MessageEntity* e) {
        auto* mgr = CashOutInstance::Instance().CashOutMrg();
        platform::Node* icon = mgr ? mgr->View("Iphone12View") : nullptr;
        if (icon && e) icon->set_active(e->BoolAt(0) && CashOutManager::CashOutBool());
    }));

    auto& a = ctx.service<platform::Automation>();
    a.add_query("iphone.panel", [](const Json&) { return panel_json(); });
    // Posts the same message as a click on the icon, then reports whether the panel really is
    // active, not merely that the request was sent.
    a.add_query("iphone.open", [](const Json&) {
        if (!CashOutManager::CashOutBool()) throw platform::AutomationError("the cash-out feature is not open");
        CashOutManager::Post(CashOutInfo::OpenIphone13View);
        return Json(panel_or_throw().node().active_in_hierarchy());
    });
    // Only a missing or non-string argument is an error. An unknown tab name gives false, just
    // like a tab refused during a spin.
    a.add_query("iphone.tab", [](const Json& args) {
        if (!args.is_array() || args.empty() || !args[0].is_string())
            throw platform::AutomationError("argument 1 (tab) must be \"earn\", \"spin\" or \"prizes\"");
        return Json(panel_or_throw().ShowTab(args[0].get<std::string>()));
    });
    a.add_query("iphone.tapBubble", [](const Json& args) {
        return Json(panel_or_throw().OnClickBubble(int_arg(args, AwardBubbles::kBubbles - 1, "bubble")));
    });
    // Runs the same handler as the button and reports what the press led to, not the prize, which
    // comes later from the wheel.
    a.add_query("iphone.spin", [](const Json&) {
        switch (panel_or_throw().OnClickSpin()) {
            case SpinWheel::Press::Free: return Json("free");
            case SpinWheel::Press::Advert: return Json("advert");
            default: return Json("ignored");
        }
    });
    a.add_query("iphone.task", [](const Json& args) {
        return Json(panel_or_throw().OnClickTask(int_arg(args, IphoneTasks::kTasks - 1, "task")));
    });
    a.add_query("iphone.take", [](const Json&) { return Json(panel_or_throw().OnClickTake()); });
    a.add_query("iphone.watchAd", [](const Json&) { return Json(panel_or_throw().OnClickWatchAd()); });
    a.add_query("iphone.close", [](const Json&) { return Json(panel_or_throw().OnClickClose()); });
    // Opens the pop-up directly, past Give and without callbacks, and returns the outcome as text.
    a.add_query("iphone.popup", [](const Json& args) {
        if (!args.is_array() || args.size() < 2 || !args[0].is_string() || !args[1].is_string())
            throw platform::AutomationError("arguments: currency, state (strings)");
        return Json(ToString(panel_or_throw().OpenIphone12AdView(args[0].get<std::string>(), args[1].get<std::string>())));
    });
}

}  // namespace Velmora::CashOut
