#pragma once
// The iPhone prize's redeem entries on screen: `Iphone13_RedeemPre` (one entry, template
// "Iphone13_RedeemPre"), `Iphone13_RedeemList` (the column of entries inside the prize panel's
// "RedeemContent" container) and the public builder the panel calls. Thin views over
// IphoneRedeemEntries: they read the store through the model every second and keep no state of an
// entry.
//
// The entry's template groups (children of the entry node):
//   Types0   the prize row: icon, nameText (prize name), valueText (balance/price), priceBar/fill
//   Types1   the task area: hintText, targetText (count/target), progress/fill (three-step bar),
//            timeText (first task), timeText2 (second task)
//   Types2   the redeem button area: redeemBtn with its "text"
//   pendingArea  "doneText" and the pending view of the completed order (CurrencyPendingView)
// Collapsed (not ordered): Types0 and Types2 in kCollapsedHeight units; open: the task area below
// them in kOpenHeight units while a task runs, the pending area instead in kDoneHeight once done.
//
// The redeem button of an entry that is not ordered opens the iPhone account entry
// (`IphoneAccountEntry()`, template "IphoneCashView" made on first use under the cash-out canvas)
// for its item when the piece balance reaches the price, else the tip "Have not reach the goal yet.".
//
// Depends on: the model, the cash-out canvas and templates, the offer pages' helpers (texts, fills,
// pop-ins), the pending view of the withdrawal offers.

#include <algorithm>
#include <string>
#include <vector>

#include "platform/core/behaviour.hpp"
#include "platform/core/connection.hpp"

namespace platform {
class AppContext;
class Node;
}  // namespace platform

namespace Velmora::CashOut {

class CurrencyCashView;

/// One redeem entry. Owned by its node (a child of the list).
class Iphone13_RedeemPre : public platform::Behaviour {
public:
    /// The pending view's currency name (its keys are the offers' pending keys with this name).
    static constexpr const char* key = "Iphone13_RedeemPre";
    /// Height of the collapsed, the open (task running) and the completed layout, units.
    static constexpr float kCollapsedHeight = 210, kOpenHeight = 350, kDoneHeight = 540;

    /// Engine lifecycle: binds the redeem button.
    void awake() override;
    /// Engine lifecycle: the per-second refresh.
    void update() override;
    /// Engine lifecycle: unbinds.
    void on_destroy() override;
    /// Shows entry `index` (its item of "Puzzle") from now on.
    void Setup(int index);
    /// Re-reads the entry into the widgets (a passed deadline clears the entry first).
    void Refresh();
    /// The redeem button (see the header comment).
    void OnClickRedeem();
    /// The item index (-1 before Setup).
    int Index() const { return _index; }
    /// Whether the open layout shows (the entry is ordered).
    bool Open() const { return _open; }
    /// Whether the completed layout shows.
    bool Done() const { return _done; }
    /// The layout's height, units.
    float Height() const { return _done ? kDoneHeight : _open ? kOpenHeight : kCollapsedHeight; }

private:
    int _index = -1;
    bool _open = false, _done = false, _pendingBound = false;
    float _fill = -1, _priceFill = -1;
    double _sinceRefresh = 0;
    std::vector<platform::Connection> _connections;
};

/// The column of redeem entries (on the panel's "RedeemContent"). Owned by its node.
///
/// Without a page height the column grows to fit every entry. With one (the prize panel, which
/// cannot scroll and must stay clear of the banner strip) the entries are dealt into pages that
/// each fit in that height, in item order, and only the shown page's entries are active; a page
/// holds at least one entry. When an entry opens or completes the pages are dealt again and the
/// page holding the first entry that was shown stays on screen.
class Iphone13_RedeemList : public platform::Behaviour {
public:
    /// Gap between two entries, units.
    static constexpr float kSpacing = 20;
    /// Engine lifecycle: lays out again when an entry changed its layout; hidden entries re-read
    /// their state once a second so the pages follow them.
    void update() override;
    /// Replaces the entries with one per "Puzzle" item; returns how many.
    int Build();
    /// Stacks the entries (of the shown page) from the top of the content down; without paging the
    /// content's height grows to fit.
    void Layout();
    /// Every entry re-reads its state (balance change, adverts).
    void RefreshAll();
    /// The entry of item `index`, or nullptr.
    Iphone13_RedeemPre* EntryOf(int index) const;
    /// Entries in the list.
    int Count() const;
    /// Turns paging on with pages of `height` units (0: off, one growing column).
    void SetPageHeight(float height);
    /// The page height, units (0: no paging).
    float PageHeight() const { return _pageHeight; }
    /// Pages (1 without paging or entries).
    int Pages() const { return std::max(1, static_cast<int>(_pages.size())); }
    /// The page shown, from 0.
    int Page() const { return _page; }
    /// Shows page `page`; false (nothing changes) outside 0 … Pages() − 1.
    bool ShowPage(int page);
    /// Item indices of the entries on the shown page (all of them without paging).
    std::vector<int> Shown() const;

private:
    std::vector<Iphone13_RedeemPre*> Entries() const;
    std::vector<float> _heights;
    std::vector<std::vector<int>> _pages;  // item indices per page
    float _pageHeight = 0;
    int _page = 0, _first = -1;
    double _sinceHidden = 0;
};

/// Builds the redeem entries into `content` (the prize panel's "RedeemContent", or any host node):
/// one "Iphone13_RedeemPre" per "Puzzle" item, stacked from the top with the content's height
/// grown to fit, re-laid out when an entry opens or collapses. Building again replaces them.
/// Returns the list behaviour on `content` (nullptr when the template is missing, logged).
Iphone13_RedeemList* BuildIphoneRedeemEntries(platform::Node& content);

/// The account entry in iPhone mode (template "IphoneCashView" under the cash-out canvas, made on
/// first use); nullptr without the canvas or the template (logged).
CurrencyCashView* IphoneAccountEntry();

/// Registers the two behaviours, creates the model, listens to "OnClickRedeemBtn" (while the prize
/// panel is shown) and "OpenShoppingView" (the account entry for the panel's prize) and adds the
/// driver's iphone.* queries.
void install_iphone_redeem(platform::AppContext& ctx);

}  // namespace Velmora::CashOut
