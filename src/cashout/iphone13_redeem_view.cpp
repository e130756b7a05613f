/*
 * Draws the iPhone prize's redeem entries, lays them out in a list, opens the account form for
 * them and answers driver queries about them. Entry views keep no order state: about once a second
 * each asks IphoneRedeemEntries for its entry, and that look also drops a task past its deadline.
 * A redeem press, from a button or a query, goes through press_redeem, which only opens the shared
 * form with the item index and a callback. The list compares the entries' heights with those of
 * its last layout and restacks or repages them when one differs. The form and the entries need the
 * cash-out manager's node, and install_iphone_redeem must run first to register the behaviours,
 * listeners and queries.
 */
#include "cashout/iphone13_redeem_view.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "cashout/cash_out_info.hpp"
#include "cashout/cash_out_instance.hpp"
#include "cashout/cash_out_manager.hpp"
#include "cashout/cash_text.hpp"
#include "cashout/currency_stage_views.hpp"
#include "cashout/currency_view.hpp"
#include "cashout/iphone13_redeem_model.hpp"
#include "cashout/offer_flow.hpp"
#include "foundation/message_center.hpp"
#include "foundation/ui_helpers/tips_view.hpp"
#include "platform/automation/automation.hpp"
#include "platform/core/context.hpp"
#include "platform/core/node.hpp"
#include "platform/core/templates.hpp"
#include "platform/log/log.hpp"
#include "platform/ui/button.hpp"
#include "redeem/rdm_api.hpp"

namespace Velmora::CashOut {

using Velmora::ToolUtil::MessageCenter;
using Velmora::ToolUtil::MessageEntity;
using Json = platform::Automation::Json;

namespace {

constexpr const char* kTag = "<Velmora> Iphone13_RedeemPre";
constexpr const char* kAccountTemplate = "IphoneCashView";
// The driver's host of the entries while no prize panel is built.
constexpr const char* kPreviewHost = "IphoneRedeemPreview";

// Accepts a null node, so callers can pass a failed lookup straight in. The node is touched only
// when its own flag differs, which keeps the refresh each second from setting the same state
// again. It compares active_self, not visibility: a node under a hidden parent still counts as on.
void show(platform::Node* n, bool on) {
    if (n && n->active_self() != on) n->set_active(on);
}

// The form goes over whatever the canvas holds (the prize panel, the entries' host), as a pop-up does.
void RaiseAccountEntry(CurrencyCashView& entry) {
    platform::Node& n = entry.node();
    // The last sibling is drawn over the others, so the form takes index child_count - 1; with 5
    // children that is 4. A form without a parent is left where it is.
    if (platform::Node* parent = n.parent()) n.set_sibling_index(parent->child_count() - 1);
}

// What an entry's redeem press leads to, with or without a view on screen.
enum class RedeemPress { AccountEntry, NotEnough, Running, NoItem, NoEntry };

const char* press_name(RedeemPress p) {
    switch (p) {
        case RedeemPress::AccountEntry: return "AccountEntry";
        case RedeemPress::NotEnough: return "NotEnough";
        case RedeemPress::Running: return "Running";
        case RedeemPress::NoItem: return "NoItem";
        case RedeemPress::NoEntry: return "NoEntry";
    }
    return "NoItem";
}

// Decides what a press does, and sends no order itself: the form gets the index and `sent`.
// Entry() clears a task past its deadline first, so a lapsed entry can be pressed again at once. A
// stored state of 0 to 3 gives Running, so a completed entry cannot be ordered a second time
// either.
RedeemPress press_redeem(int index, std::function<void()> sent) {
    const auto e = IphoneRedeemEntries::Current().Entry(index);
    if (!e) return RedeemPress::NoItem;
    if (e->state) return RedeemPress::Running;
    // A balance equal to the price is enough: with a price of 60, 59.99 gives the tip and 60 goes
    // on to the form.
    if (RdmNS::RdmApi::GetCash(IphoneRedeemEntries::kCurrency) < e->price) {
        platform::log_infof("{} tip: {}", kTag, IphoneRedeemEntries::kTipNotReached);
        Velmora::ToolUtil::TipsView::Instance().OpenTipsView(IphoneRedeemEntries::kTipNotReached);
        return RedeemPress::NotEnough;
    }
    CurrencyCashView* entry = IphoneAccountEntry();
    if (!entry) return RedeemPress::NoEntry;
    RaiseAccountEntry(*entry);
    // The item is set before Open, so the form already knows which entry it serves when it
    // appears. `sent` is moved away here and must not be used afterwards.
    entry->SetRdmItemByIndex(index, std::move(sent));
    entry->Open(IphoneRedeemEntries::kCurrency);
    return RedeemPress::AccountEntry;
}

// "OnClickRedeemBtn" and "OpenShoppingView": the account entry for the panel's prize.
struct IphoneShoppingHooks {
    // Both listeners live as long as this service, because their connections are its members. The
    // lambdas capture nothing and look the manager up on each message, so a canvas built or
    // removed later needs no new registration.
    explicit IphoneShoppingHooks(platform::AppContext&) {
        redeem = MessageCenter::Listen(CashOutInfo::OnClickRedeemBtn, [](const MessageEntity*) {
            // The offers' conditions post the same message for their own account entry; only a shown
            // prize panel makes it the iPhone's.
            CashOutManager* m = CashOutManager::Find();
            platform::Node* panel = m ? m->node().find_descendant("Iphone12Panel") : nullptr;
            if (panel && panel->active_in_hierarchy()) OpenPanelPrize();
        });
        shopping = MessageCenter::Listen(CashOutInfo::OpenShoppingView, [](const MessageEntity*) { OpenPanelPrize(); });
    }
    // Opens the same form as an entry does, but for the panel's prize, set by SetIPhone12RdmItem
    // instead of an item index. No balance is checked here, and without a form nothing happens
    // beyond the log line from IphoneAccountEntry.
    static void OpenPanelPrize() {
        if (CurrencyCashView* entry = IphoneAccountEntry()) {
            RaiseAccountEntry(*entry);
            entry->SetIPhone12RdmItem();
            entry->Open(IphoneRedeemEntries::kCurrency);
        }
    }
    platform::Connection redeem, shopping;
};

// Optional values become JSON null when absent, so a driver can tell "not ordered" (state null)
// from the first task running (state 0).
Json entry_json(const IphoneEntry& e) {
    const auto pending = OfferFlow::PendingLeft(IphoneRedeemEntries::kPendingName, e.index);
    return Json{{"index", e.index},
                {"name", e.name},
                {"price", e.price},
                {"state", e.state ? Json(*e.state) : Json()},
                {"count", e.count},
                {"target", e.target},
                {"firstTarget", e.firstTarget},
                {"firstDays", e.firstDays},
                {"deadline", e.deadline},
                {"timeLeft", e.timeLeft ? Json(*e.timeLeft) : Json()},
                {"progress", e.progress},
                {"pendingLeft", pending ? Json(*pending) : Json()}};
}

// The range is checked on the 64-bit value before the cast to int. Otherwise 4294967296 could be
// cut down to 0 and pass as the first entry. With no items, Count() is 0 and each index is
// refused.
int index_arg(const Json& args) {
    if (!args.is_array() || args.empty() || !args[0].is_number_integer() || args[0].get<int64_t>() < 0 ||
        args[0].get<int64_t>() >= IphoneRedeemEntries::Count())
        throw platform::AutomationError(
            fmt::format("argument 1 (index) must be an integer from 0 to {}", IphoneRedeemEntries::Count() - 1));
    return static_cast<int>(args[0].get<int64_t>());
}

// Registers the driver's queries. Reading is not free of effects: Entry() clears the keys of a
// lapsed task and PrizeOrder() restarts a round past its 3 days, so "iphone.entries" and
// "iphone.order" can change the store.
void install_queries(platform::Automation& automation) {
    automation.add_query("iphone.entries", [](const Json&) {
        IphoneRedeemEntries& m = IphoneRedeemEntries::Current();
        Json list = Json::array();
        for (int i = 0, n = IphoneRedeemEntries::Count(); i < n; ++i)
            if (auto e = m.Entry(i)) list.push_back(entry_json(*e));
        return list;
    });
    automation.add_query("iphone.order", [](const Json&) {
        IphoneRedeemEntries& m = IphoneRedeemEntries::Current();
        const IphonePrizeOrder o = m.PrizeOrder();
        return Json{{"started", o.started},
                    {"fulfilled", o.fulfilled},
                    {"adverts", o.adverts},
                    {"target", o.target},
                    {"start", o.start},
                    {"timeLeft", o.timeLeft ? Json(*o.timeLeft) : Json()},
                    {"balance", RdmNS::RdmApi::GetCash(IphoneRedeemEntries::kCurrency)},
                    {"reviewsSent", m.ReviewsSent()}};
    });
    automation.add_query("iphone.redeem", [](const Json& args) {
        if (!CashOutManager::CashOutBool()) throw platform::AutomationError("the cash-out feature is not open");
        const int i = index_arg(args);
        // The empty callback means that no entry is redrawn the moment an order is sent; entries
        // on screen catch up with their next refresh.
        const RedeemPress p = press_redeem(i, {});
        Json out{{"result", press_name(p)}};
        // The form can be used without a null check, since the result AccountEntry is returned
        // only after press_redeem found or built it.
        if (p == RedeemPress::AccountEntry) out["entry"] = IphoneAccountEntry()->node().path();
        return out;
    });
    automation.add_query("iphone.showEntries", [](const Json&) {
        if (!CashOutManager::CashOutBool()) throw platform::AutomationError("the cash-out feature is not open");
        CashOutManager* m = CashOutManager::Find();
        // The prize panel's container when the panel is built, else a plain host on the canvas.
        platform::Node* content = m->node().find_descendant("RedeemContent");
        // The panel's container only while the panel is shown: a hidden panel shows nothing.
        if (content) {
            // The container's own flag is turned on first, so if it is still not active in the
            // hierarchy, a parent is hidden. In that case the entries go to the preview host
            // instead.
            content->set_active(true);
            if (!content->active_in_hierarchy()) content = nullptr;
        }
        if (!content) {
            content = m->node().find(kPreviewHost);
            if (!content) {
                // The host is made once and found by its name afterwards. "iphone.hideEntries"
                // only deactivates it, so its list and entries are kept for the next call.
                content = &m->node().create_child(kPreviewHost);
                content->set_size({660, 100});
            }
        }
        content->set_active(true);
        // An existing list is reused and just refreshed, which keeps its entries and page. Build,
        // which replaces them, runs only when the node has no list yet.
        Iphone13_RedeemList* list = content->get<Iphone13_RedeemList>();
        if (!list) list = BuildIphoneRedeemEntries(*content);
        if (!list) throw platform::AutomationError("the redeem entries could not be built");
        list->RefreshAll();
        return Json{{"path", content->path()}, {"entries", static_cast<int64_t>(content->child_count())}};
    });
    // Hides the preview host only; entries inside the prize panel stay as they are. The answer is
    // true whenever the host exists, even if it was hidden already.
    automation.add_query("iphone.hideEntries", [](const Json&) {
        CashOutManager* m = CashOutManager::Find();
        platform::Node* host = m ? m->node().find(kPreviewHost) : nullptr;
        if (host) host->set_active(false);
        return Json(host != nullptr);
    });
    automation.add_query("iphone.openPrize", [](const Json&) {
        if (!CashOutManager::CashOutBool()) throw platform::AutomationError("the cash-out feature is not open");
        MessageCenter::DispatchMessage(CashOutInfo::OpenShoppingView);
        // This call does not open anything: it returns the form that the message opened, or null
        // in the answer when there is none.
        CurrencyCashView* entry = IphoneAccountEntry();
        return Json{{"entry", entry ? Json(entry->node().path()) : Json()}};
    });
}

}  // namespace

// --- Iphone13_RedeemPre ---------------------------------------------------------------------------

void Iphone13_RedeemPre::awake() {
    // The click handler captures `this`, so its connection is kept in _connections and cleared in
    // on_destroy; without that, a click could reach a destroyed entry. An entry without the button
    // still draws, but cannot be pressed.
    platform::Node* n = node().find_descendant("redeemBtn");
    auto* b = n ? n->get<platform::Button>() : nullptr;
    if (!b) {
        platform::log_warnf("{} {}: no \"redeemBtn\"", kTag, node().path());
        return;
    }
    _connections.push_back(b->on_click().connect([this] { OnClickRedeem(); }));
}

void Iphone13_RedeemPre::on_destroy() { _connections.clear(); }

// Must follow the creation of an entry: until then _index is negative and update, Refresh and
// OnClickRedeem return at once. Both fills restart at -1, outside the 0 to 1 that Refresh hands to
// AnimateFill. Refreshing here fills the entry in at once instead of a second later.
void Iphone13_RedeemPre::Setup(int index) {
    _index = index;
    _fill = _priceFill = -1;
    _sinceRefresh = 0;
    Refresh();
}

void Iphone13_RedeemPre::update() {
    if (_index < 0) return;
    // Unscaled time keeps the countdown going when the game's time scale is changed. Setting the
    // sum back to 0 drops a fraction of a second, which only shifts the redraw: the time shown
    // comes from the model's deadline.
    _sinceRefresh += context().clock().unscaled_delta_time();
    if (_sinceRefresh < 1.0) return;
    _sinceRefresh = 0;
    Refresh();
}

// Redraws the whole entry from the model and can be called at any time after Setup. It may also
// write: Entry() can expire the task and MarkShown moves state 2 to 3. An index the model no
// longer knows hides the entry.
void Iphone13_RedeemPre::Refresh() {
    if (_index < 0) return;
    IphoneRedeemEntries& model = IphoneRedeemEntries::Current();
    const auto e = model.Entry(_index);
    if (!e) {
        show(&node(), false);
        return;
    }
    // Tasks done: shown once as complete from now on.
    if (e->state && *e->state == 2) model.MarkShown(_index);
    // -1 stands for "not ordered". `e` was read before MarkShown, so it still says 2 in the
    // refresh that marks the entry; counting 2 and 3 alike as done makes that refresh look like
    // the later ones.
    const int state = e->state.value_or(-1);
    const bool done = state >= 2;
    // Both flags are set before Height() is read below, so that the places are worked out for the
    // new state and not for the one drawn before.
    _open = e->state.has_value();
    _done = done;
    // The groups' places in the layout (offsets from the entry's centre).
    const float top = Height() / 2;
    // Centre of the collapsed row, measured from the entry's centre, so the row keeps to the top
    // edge when the entry grows. For example, with a collapsed height of 100, an entry 100 high
    // gives 50 - 50 = 0, and one 300 high gives 150 - 50 = 100.
    const float rowY = top - kCollapsedHeight / 2;
    for (const char* g : {"Types0", "Types2"})
        if (platform::Node* n = node().find(g)) n->set_local_position({0, rowY, 0});
    if (platform::Node* n = node().find("Types1")) n->set_local_position({0, done ? rowY - 65 : rowY - 120, 0});
    const double balance = RdmNS::RdmApi::GetCash(IphoneRedeemEntries::kCurrency);

    SetNodeText(node().find_descendant("nameText"), Localized(e->name.c_str()));
    SetNodeText(node().find_descendant("valueText"),
                fmt::format("{}/{}", CashText::ShowIphoneText(balance, 2), CashText::ShowIphoneText(e->price, 0)));
    // The bar is capped at full: 45 pieces of 60 give 0.75, and 90 of 60 give 1. A price of 0
    // shows a full bar and avoids the division by zero.
    AnimateFill(node().find_descendant("priceFill"), e->price > 0 ? static_cast<float>(std::min(1.0, balance / e->price)) : 1.0f,
                _priceFill);

    show(node().find("Types1"), _open);
    platform::Node* hint = node().find_descendant("hintText");
    platform::Node* target = node().find_descendant("targetText");
    platform::Node* t1 = node().find_descendant("timeText");
    platform::Node* t2 = node().find_descendant("timeText2");
    show(hint, _open && !done);
    show(target, _open && !done);
    show(t1, state == 0);
    show(t2, state == 1);
    if (state == 0)
        SetNodeText(hint, Localized("You must watch more * videos to active order",
                                    fmt::format("<color=#FFD563>{}</color>", e->target)));
    else if (state == 1)
        SetNodeText(hint, Localized("Watch * videos to apply directly without waiting",
                                    fmt::format("<color=#FF7B00>{}</color>", IphoneRedeemEntries::kSecondTarget)));
    SetNodeText(target, fmt::format("{}/{}", e->count, e->target));
    if (state == 0 || state == 1)
        SetNodeText(state == 0 ? t1 : t2, fmt::format("{} {}", Localized("Order Delivery Time:"),
                                                      HoursMinutesSeconds(e->timeLeft.value_or(0))));
    if (_open) AnimateFill(node().find_descendant("progressFill"), e->progress, _fill);

    platform::Node* btn = node().find_descendant("redeemBtn");
    // Pressable only while no order is stored. When the model clears a lapsed entry, the next
    // refresh enables the button again and its text goes back to "Redeem".
    if (auto* b = btn ? btn->get<platform::Button>() : nullptr) b->set_interactable(!_open);
    SetNodeText(btn ? btn->find("text") : nullptr, Localized(done ? "Completed" : _open ? "Ordered" : "Redeem"));

    platform::Node* pending = node().find("pendingArea");
    show(pending, done);
    if (done) {
        SetNodeText(node().find_descendant("doneText"), Localized("Tasks completed, your order is being delivered"));
        platform::Node* pv = pending ? pending->find("CurrencyPendingView") : nullptr;
        const bool countDown = OfferFlow::IsCountDown();
        show(pv, countDown);
        // Refresh runs each second, so _pendingBound limits the binding to one time. While the
        // countdown is off the flag stays false, and a later refresh can still bind.
        if (auto* v = pv && countDown && !_pendingBound ? pv->get<CurrencyPendingView>() : nullptr) {
            v->Bind(key, _index);
            _pendingBound = true;
        }
    }
}

// The result of press_redeem is not needed, as it shows the "not reached" tip itself. The callback
// sends the puzzle amount message even if this entry is gone by then, because other views may show
// the balance.
void Iphone13_RedeemPre::OnClickRedeem() {
    PlayButtonSound();
    if (_index < 0) return;
    // Held by reference: an entry destroyed while the form is up is simply not redrawn.
    press_redeem(_index, [ref = platform::Ref<platform::Node>(&node())] {
        if (platform::Node* n = ref.get(); n && !n->destroying())
            if (auto* e = n->get<Iphone13_RedeemPre>()) e->Refresh();
        MessageCenter::DispatchMessage(CashOutInfo::Iphone12UpdatePuzzleAmount);
    });
}

// --- Iphone13_RedeemList --------------------------------------------------------------------------

int Iphone13_RedeemList::Build() {
    for (size_t k = 0; k < node().child_count(); ++k)
        if (node().child(k)->get<Iphone13_RedeemPre>()) node().child(k)->destroy();
    _heights.clear();
    int built = 0;
    for (int i = 0, n = IphoneRedeemEntries::Count(); i < n; ++i) {
        platform::Node* e = context().templates().instantiate(std::string_view(Iphone13_RedeemPre::key), &node());
        auto* v = e ? e->get<Iphone13_RedeemPre>() : nullptr;
        if (!v) {
            // A node made without the entry behaviour is destroyed, not left as an empty child.
            // The loop then stops, as the same template would fail for the other items too.
            if (e) e->destroy();
            platform::log_errorf("{}: the template \"{}\" is missing; no redeem entry is shown", kTag,
                                 Iphone13_RedeemPre::key);
            break;
        }
        e->set_name(fmt::format("{}{}", Iphone13_RedeemPre::key, i));
        // Setup comes before Layout, because Layout needs each entry's height for its current
        // state.
        v->Setup(i);
        ++built;
    }
    Layout();
    return built;
}

// Searches by item index, not by child position. Nodes being destroyed are skipped, since after
// Build an old entry with the same index may still be a child.
Iphone13_RedeemPre* Iphone13_RedeemList::EntryOf(int index) const {
    for (size_t k = 0; k < node().child_count(); ++k) {
        platform::Node* n = node().child(k);
        auto* e = n->destroying() ? nullptr : n->get<Iphone13_RedeemPre>();
        if (e && e->Index() == index) return e;
    }
    return nullptr;
}

// The list's one source of entries, in child order. It is gathered afresh on each call, so the
// pointers should not be kept beyond the current step.
std::vector<Iphone13_RedeemPre*> Iphone13_RedeemList::Entries() const {
    std::vector<Iphone13_RedeemPre*> entries;
    for (size_t k = 0; k < node().child_count(); ++k) {
        platform::Node* n = node().child(k);
        if (auto* e = n->destroying() ? nullptr : n->get<Iphone13_RedeemPre>()) entries.push_back(e);
    }
    return entries;
}

int Iphone13_RedeemList::Count() const { return static_cast<int>(Entries().size()); }

// A height above 0 turns paging on; 0 or less selects the single stack, in which the content
// grows.
void Iphone13_RedeemList::SetPageHeight(float height) {
    _pageHeight = std::max(0.0f, height);
    Layout();
}

bool Iphone13_RedeemList::ShowPage(int page) {
    if (page < 0 || page >= Pages()) return false;
    _page = page;
    // _first has to change along with _page: Layout goes to the page that holds _first, so an old
    // value would take the list straight back to the page just left.
    _first = _pages.empty() || _pages[static_cast<size_t>(page)].empty() ? -1 : _pages[static_cast<size_t>(page)].front();
    Layout();
    return true;
}

// Gives item indices, not child positions: those of the current page when paging, otherwise those
// of all entries.
std::vector<int> Iphone13_RedeemList::Shown() const {
    if (_pageHeight > 0) return _pages.empty() ? std::vector<int>{} : _pages[static_cast<size_t>(_page)];
    std::vector<int> all;
    for (auto* e : Entries()) all.push_back(e->Index());
    return all;
}

// Sizes and places the entries, in pages or as one stack. It also stores the heights it used in
// _heights, which update compares against to see whether a new layout is due.
void Iphone13_RedeemList::Layout() {
    const std::vector<Iphone13_RedeemPre*> entries = Entries();
    const platform::Vec2 size = node().size();
    _heights.clear();
    for (auto* e : entries) _heights.push_back(e->Height());
    std::vector<Iphone13_RedeemPre*> shown;
    float height = size.y;
    if (_pageHeight > 0) {
        // Deal the entries into pages in item order; an entry taller than a page gets one alone.
        _pages.clear();
        float used = 0;
        for (size_t k = 0; k < entries.size(); ++k) {
            const float need = _heights[k] + (_pages.empty() || _pages.back().empty() ? 0 : kSpacing);
            // A new page starts when the entry and its gap no longer fit, unless the current page
            // is still empty. With a page height of 450, a spacing of 10 and three entries of 200,
            // the sums are 200, 410 and 620, so the third opens page two and `used` restarts at
            // 200.
            if (_pages.empty() || (used + need > _pageHeight && !_pages.back().empty())) {
                _pages.emplace_back();
                used = 0;
            }
            used += _pages.back().empty() ? _heights[k] : _heights[k] + kSpacing;
            _pages.back().push_back(entries[k]->Index());
        }
        // The page that holds the first entry shown before stays on screen.
        _page = std::clamp(_page, 0, Pages() - 1);
        // An entry that opens or closes can push others across page borders, so the page is found
        // again through _first. If no page holds that index, the clamped page number stands.
        for (size_t p = 0; p < _pages.size(); ++p)
            if (std::find(_pages[p].begin(), _pages[p].end(), _first) != _pages[p].end()) _page = static_cast<int>(p);
        if (!_pages.empty()) _first = _pages[static_cast<size_t>(_page)].front();
        const std::vector<int> page = _pages.empty() ? std::vector<int>{} : _pages[static_cast<size_t>(_page)];
        for (auto* e : entries) {
            const bool on = std::find(page.begin(), page.end(), e->Index()) != page.end();
            show(&e->node(), on);
            if (on) shown.push_back(e);
        }
        height = _pageHeight;
        node().set_size({size.x, height});
    } else {
        shown = entries;
        float total = 0;
        for (auto* e : entries) total += e->Height() + kSpacing;
        // The loop adds a gap after each entry, and the one after the last does not count: two
        // entries of 100 with a spacing of 10 need 220 - 10 = 210.
        if (!entries.empty()) total -= kSpacing;
        // The content grows with its open entries; the entries stack from its top edge.
        height = std::max(size.y, total);
        node().set_size({size.x, height});
    }
    // Positions are measured from the content's centre with y pointing up, so stacking starts at
    // half the height and goes down. In a height of 400, a first entry of 100 has its centre at
    // 200 - 50 = 150.
    float top = height / 2;
    for (auto* e : shown) {
        const float h = e->Height();
        e->node().set_size({e->node().size().x, h});
        e->node().set_local_position({0, top - h / 2, 0});
        top -= h + kSpacing;
    }
}

// Refreshing comes first, since it can change an entry's height, which Layout then uses.
void Iphone13_RedeemList::RefreshAll() {
    for (auto* e : Entries()) e->Refresh();
    Layout();
}

void Iphone13_RedeemList::update() {
    const std::vector<Iphone13_RedeemPre*> entries = Entries();
    // Entries on other pages are inactive and do not run their own second.
    _sinceHidden += context().clock().unscaled_delta_time();
    if (_sinceHidden >= 1.0) {
        _sinceHidden = 0;
        for (auto* e : entries)
            if (!e->node().active_self()) e->Refresh();
    }
    // The heights are copies of what Height() returned, so an exact comparison is enough. Layout
    // stores the new ones, so a single change leads to one layout and not to one per frame.
    bool changed = entries.size() != _heights.size();
    for (size_t k = 0; !changed && k < entries.size(); ++k) changed = _heights[k] != entries[k]->Height();
    if (changed) Layout();
}

// --- the builder and the account entry ------------------------------------------------------------

Iphone13_RedeemList* BuildIphoneRedeemEntries(platform::Node& content) {
    auto* list = content.get<Iphone13_RedeemList>();
    if (!list) list = &content.add<Iphone13_RedeemList>();
    return list->Build() > 0 || IphoneRedeemEntries::Count() == 0 ? list : nullptr;
}

// Finds the one account form under the manager's node or builds it, and does not open it. Entries
// and the panel's prize share this form, so each caller sets its item before Open. Null means no
// manager or no usable template, and both cases are logged.
CurrencyCashView* IphoneAccountEntry() {
    CashOutManager* m = CashOutManager::Find();
    if (!m) {
        platform::log_warnf("{}: no cash-out canvas; the account entry cannot open", kTag);
        return nullptr;
    }
    if (platform::Node* n = m->node().find(kAccountTemplate); n && !n->destroying())
        if (auto* v = n->get<CurrencyCashView>()) return v;
    platform::Node* n = m->context().templates().instantiate(std::string_view(kAccountTemplate), &m->node());
    auto* v = n ? n->get<CurrencyCashView>() : nullptr;
    if (!v) {
        if (n) n->destroy();
        platform::log_errorf("{}: the template \"{}\" is missing; the prize cannot be ordered", kTag, kAccountTemplate);
        return nullptr;
    }
    // The lookup above goes by this name; without it, each call would build another form. The new
    // form stays hidden until a caller opens it.
    n->set_name(kAccountTemplate);
    n->set_active(false);
    return v;
}

// Asking for the two services creates them, which is why the results are not used: the model can
// then count adverts and the hooks can listen before any entry is built.
void install_iphone_redeem(platform::AppContext& ctx) {
    ctx.behaviours().add<Iphone13_RedeemPre>("Iphone13_RedeemPre");
    ctx.behaviours().add<Iphone13_RedeemList>("Iphone13_RedeemList");
    ctx.service<IphoneRedeemEntries>();
    ctx.service<IphoneShoppingHooks>();
    install_queries(ctx.service<platform::Automation>());
}

}  // namespace Velmora::CashOut
