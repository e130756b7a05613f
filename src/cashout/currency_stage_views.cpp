#include "cashout/currency_stage_views.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "cashout/currency_view.hpp"
#include "cashout/iphone13_redeem_model.hpp"
#include "cashout/offer_flow.hpp"
#include "platform/core/node.hpp"
#include "platform/log/log.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/image.hpp"
#include "platform/ui/text.hpp"

namespace Velmora::CashOut {

namespace {

constexpr platform::Color kGrey{0.5f, 0.5f, 0.5f, 1.0f};
constexpr const char* kTimeColour = "#E07B00";

std::string delivery_time_text(int64_t left) {
    return Localized("Order Delivery Time:") + fmt::format("<color={}> {}</color>", kTimeColour, HoursMinutesSeconds(left));
}

}  // namespace

// --- CurrencyCountDown --------------------------------------------------------------------------

void OfferWidget::Bind(const std::string& currency, int index) {
    _currency = currency;
    _index = index;
    update();
}

void CurrencyCountDown::update() {
    if (_index < 0) return;
    // The flow expires the window (and resets the offer) on its own advert and tap paths; the
    // widget only shows what is left, and "00h00m00s" once nothing is.
    const auto left = OfferFlow::Current().WindowLeft(_currency, _index);
    if (!left) return;  // no window, or the network clock is unknown: the text stays as it was
    SetNodeText(&node(), delivery_time_text(*left));
}

// --- CurrencyOrderRequest -----------------------------------------------------------------------

void CurrencyOrderRequest::Bind(const std::string& currency, int index) {
    const std::string target = "<color=#FF7B00>" + std::to_string(OfferFlow::kOrderTarget) + "</color>";
    SetNodeText(node().find_descendant("orderText"),
                currency == "BTC" ? Localized("BTC network is crowded now, watch * videos to apply direclty without waiting.", target)
                                  : Localized("Watch * videos to apply directly without waiting", target));
    OfferWidget::Bind(currency, index);
}

void CurrencyOrderRequest::update() {
    if (_index < 0) return;
    const int count = OfferFlow::OrderCount(_currency, _index);
    SetNodeText(node().find_descendant("adText"), std::to_string(count) + "/" + std::to_string(OfferFlow::kOrderTarget));
    // The bar is a background with its filled image "fill" inside.
    platform::Node* bar = node().find_descendant("adBar");
    AnimateFill(bar ? bar->child("fill") : nullptr, std::min(1.0f, float(count) / float(OfferFlow::kOrderTarget)), _adFill);
    if (const auto left = OfferFlow::Current().OrderLeft(_currency, _index))
        SetNodeText(node().find_descendant("timeText"), delivery_time_text(*left));
}

// --- CurrencyPendingView ------------------------------------------------------------------------

void CurrencyPendingView::awake() {
    for (int minutes : {30, 120}) {
        platform::Node* n = node().find_descendant(minutes == 30 ? "btn30" : "btn120");
        auto* b = n ? n->get<platform::Button>() : nullptr;
        if (!b) {
            platform::log_warnf("<Velmora> CurrencyPendingView {}: no speed-up button for {} minutes", node().path(), minutes);
            continue;
        }
        _connections.push_back(b->on_click().connect([this, minutes] { OnClickSpeedUp(minutes); }));
    }
    SetNodeText(node().find_descendant("info30"), Localized("Speed up for * minutes", "30"));
    SetNodeText(node().find_descendant("info120"), Localized("Speed up for * minutes", "120"));
    SetNodeText(node().find_descendant("allText"), Localized("Per video helps to speed up 5 minutes"));
}

void CurrencyPendingView::on_destroy() { _connections.clear(); }

void CurrencyPendingView::Bind(const std::string& currency, int index) {
    OfferFlow::Current().StartPending(currency, index);
    OfferWidget::Bind(currency, index);
}

std::string CurrencyPendingView::PendingText(int seconds) {
    if (seconds < 0) seconds = 0;
    return fmt::format("{}:{:02}:{:02}", seconds / 3600, seconds % 3600 / 60, seconds % 60);
}

void CurrencyPendingView::update() {
    if (_index < 0) return;
    OfferFlow& flow = OfferFlow::Current();
    const auto left = OfferFlow::PendingLeft(_currency, _index);
    if (!left) return;
    const bool over = flow.CheckPendingOver(_currency, _index);
    SetNodeText(node().find_descendant("pendingText"), Localized(over ? "In review" : "Pending"));
    SetNodeText(node().find_descendant("countDown"),
                over ? Localized("Congratulations! Your order has been submitted, we will review your order within 7 days.")
                     : Localized(_currency == IphoneRedeemEntries::kPendingName ? "Your prize will be sent out in"
                                                                  : "Your money will be transferred to your Paypal Account In") +
                           "\n<color=#FF0000>" +
                           PendingText(*left) + "</color>");
    if (platform::Node* s = node().find_descendant("SpeedUP"); s && s->active_self() == over) s->set_active(!over);
    for (auto [button, name, label, need] : {std::tuple{SpeedUpButton::Minutes30, "btn30", "ad30Text", 1},
                                             std::tuple{SpeedUpButton::Minutes120, "btn120", "ad120Text", 3}}) {
        const int cd = flow.SpeedUpCooldownLeft(_currency, _index, button);
        const int ads = OfferFlow::SpeedUpAdverts(_currency, _index, button);
        SetNodeText(node().find_descendant(label),
                    cd > 0 ? fmt::format("{:02}:{:02}", cd / 60, cd % 60) : fmt::format("({}/{})", ads, need));
        if (platform::Node* n = node().find_descendant(name))
            if (auto* img = n->get<platform::Image>()) img->set_color(cd > 0 ? kGrey : platform::Color{});
    }
}

void CurrencyPendingView::OnClickSpeedUp(int minutes) {
    PlayButtonSound();
    if (_index < 0) return;
    const SpeedUpButton button = minutes == 30 ? SpeedUpButton::Minutes30 : SpeedUpButton::Minutes120;
    const SpeedUpPress first = OfferFlow::Current().PressSpeedUp(_currency, _index, button, false);
    if (first != SpeedUpPress::NeedAdvert) return;
    // The press is forwarded again once the advert has been seen; the offer is named by value so a
    // button destroyed while the advert plays leaves nothing dangling.
    ShowOfferAdvert("", "C_Init", [currency = _currency, index = _index, button] {
        OfferFlow::Current().PressSpeedUp(currency, index, button, true);
    });
}

}  // namespace Velmora::CashOut
