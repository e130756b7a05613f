/*
 * Shows the cash balances and turns button clicks into messages that open other views. awake wires
 * the listeners and buttons, records where the currency buttons sit and ends with a first Refresh;
 * later refreshes come from messages. Refresh reads the balances from the redeem client, keeps
 * them in fields and writes them into cached text nodes. A currency button may be moved to another
 * parent, and Restore relies on the positions that awake recorded.
 */
#include "cashout/cash_out_view.hpp"

#include "cashout/cash_out_info.hpp"
#include "cashout/cash_out_instance.hpp"
#include "cashout/cash_out_manager.hpp"
#include "cashout/cashout_task_view.hpp"
#include "foundation/localization/language_manager.hpp"
#include "foundation/message_center.hpp"
#include "foundation/player_prefs.hpp"
#include "platform/core/node.hpp"
#include "platform/log/log.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/text.hpp"
#include "redeem/rdm_api.hpp"
#include "sound/music_util.hpp"

namespace Velmora::CashOut {

using Velmora::ToolUtil::MessageCenter;
using Velmora::ToolUtil::MessageEntity;
using Velmora::ToolUtil::PlayerPrefs;

namespace {

constexpr const char* kTag = "<Velmora> CashOutView ";

void click_sound() {
    if (auto* music = Velmora::ToolUtil::MusicUtil::Find()) music->PlayEffectMusic("DL_Btn");
}

}  // namespace

// The listeners and click handlers capture a raw this, so their connections are kept and
// on_destroy must drop them before the object dies.
void CashOutView::awake() {
    _connections.push_back(MessageCenter::Listen(CashOutInfo::RefreshCash, [this](const MessageEntity*) { Refresh(); }));
    _connections.push_back(
        MessageCenter::Listen(Velmora::ToolUtil::MessageName::AmendInitLanguageTool, [this](const MessageEntity*) { Refresh(); }));
    const std::pair<const char*, void (CashOutView::*)()> buttons[] = {
        {"paypalBtn", &CashOutView::OnClickPaypal},
        {"amazonBtn", &CashOutView::OnClickAmazon},
        {"btcBtn", &CashOutView::OnClickBtc},
        {"signBtn", &CashOutView::OnClickSign},
        {"tasksBtn", &CashOutView::OnClickTasks},
    };
    for (auto [name, handler] : buttons) {
        platform::Node* n = node().find_descendant(name);
        auto* b = n ? n->get<platform::Button>() : nullptr;
        // A missing button is logged and skipped, so the remaining ones still get wired.
        if (!b) {
            platform::log_warnf("{}has no button \"{}\"", kTag, name);
            continue;
        }
        _connections.push_back(b->on_click().connect([this, handler = handler] { (this->*handler)(); }));
        // The index is read here, before this view lends anything. Sign-in and tasks are left out,
        // so Restore does not move them.
        if (std::string_view(name) != "signBtn" && std::string_view(name) != "tasksBtn")
            _homes.push_back({n, n->sibling_index()});
    }
    Refresh();
}

void CashOutView::on_destroy() { _connections.clear(); }

// Searches by name again only when the cached node is gone; a missing node or Text component is
// ignored.
void CashOutView::SetText(platform::Ref<platform::Node>& cached, const char* child, const std::string& text) {
    if (!cached.valid()) cached = node().find_descendant(child);
    platform::Node* n = cached.get();
    if (auto* t = n ? n->get<platform::Text>() : nullptr) t->set_text(text);
}

void CashOutView::Refresh() {
    _usd = RdmNS::RdmApi::GetCash("PayPal");
    _amazon = RdmNS::RdmApi::GetCash("Amazon");
    _btc = RdmNS::RdmApi::GetCash("BTC");
    CashOutInstance& cash = CashOutInstance::Instance();
    // Fetched on each refresh so that a language change reaches the sign; bitcoin is shown without
    // it.
    const std::string dollar = "<size=40>" + Velmora::ToolUtil::LanguageManager::Instance().GetTextByKey("$") + "</size>";
    SetText(_usdText, "usdText", dollar + cash.ShowCashText(_usd, 2, 1));
    SetText(_amazonText, "amazonText", dollar + cash.ShowCashText(_amazon, 2, 1));
    SetText(_btcText, "btcText", cash.ShowCashText(_btc, 2, 2));
}

void CashOutView::Restore() {
    for (Home& h : _homes) {
        platform::Node* b = h.button.get();
        if (!b || b->parent() == &node()) continue;
        // The parent is set first because a sibling index counts among the children of the current
        // parent.
        b->set_parent(node());
        b->set_sibling_index(h.index);
    }
}

void CashOutView::LendPaypalButton(platform::Node& holder) {
    // Once moved outside the hub, the button is no longer a descendant, so a second call does
    // nothing until Restore.
    if (platform::Node* b = node().find_descendant("paypalBtn")) b->set_parent(holder);
}

void CashOutView::OnClickPaypal() {
    click_sound();
    MessageCenter::DispatchMessage(CashOutInfo::OpenPaypalView);
}

void CashOutView::OnClickAmazon() {
    click_sound();
    MessageCenter::DispatchMessage(PlayerPrefs::GetInt(PlayerPrefsKey::CashOuTActivityBeginKey) != 0
                                       ? CashOutInfo::OpenAM24HoursView
                                       : CashOutInfo::OpenAmazonView);
}

void CashOutView::OnClickBtc() {
    click_sound();
    MessageCenter::DispatchMessage(CashOutInfo::OpenBTCView);
}

void CashOutView::OnClickTasks() {
    click_sound();
    MessageCenter::DispatchMessage(CashoutTaskView::kOpenMessage);
}

void CashOutView::OnClickSign() {
    click_sound();
    MessageCenter::DispatchMessage(CashOutInfo::OpenSignView);
}

}  // namespace Velmora::CashOut
