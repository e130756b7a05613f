#pragma once
// The timed stages' widgets, thin views over OfferFlow (they read the flow every frame and forward
// presses; the flow owns every deadline, on the network clock):
//   CurrencyCountDown     the 12-hour advert window: "Order Delivery Time:" and the time left.
//   CurrencyOrderRequest  the order request: adverts counted of 80 (text and bar) and the 3 days left.
//   CurrencyPendingView   the seven-day pending period of a completed order: the time left as
//                         H:MM:SS, "In review" once over, and the 30- and 120-minute speed-up
//                         buttons, which play a rewarded advert through the advert facade.
// Each is bound to an offer with `Bind(currency, index)` by the button or panel that holds it.
// Children by name: CurrencyCountDown draws on its own Text; CurrencyOrderRequest "orderText",
// "timeText", "adText", "adBar" (a background with its filled image "fill"); CurrencyPendingView
// "pendingText", "countDown", "SpeedUP" with "btn30", "btn120", "ad30Text", "ad120Text". Depends on: OfferFlow, the advert facade, localization.

#include <string>
#include <vector>

#include "platform/core/behaviour.hpp"
#include "platform/core/connection.hpp"

namespace Velmora::CashOut {

/// A widget that shows one offer's stage; bound by the button or panel that holds it.
class OfferWidget : public platform::Behaviour {
public:
    /// Shows offer (`currency`, `index`) from now on.
    virtual void Bind(const std::string& currency, int index);

protected:
    std::string _currency;
    int _index = -1;  ///< -1 until bound
};

/// The advert window's countdown text. Owned by its node.
class CurrencyCountDown : public OfferWidget {
public:
    /// Engine lifecycle: the time left (kept while the offer has no window or no clock).
    void update() override;
};

/// The order request's widget. Owned by its node.
class CurrencyOrderRequest : public OfferWidget {
public:
    /// Shows the order request of offer (`currency`, `index`) with its advert target text.
    void Bind(const std::string& currency, int index) override;
    /// Engine lifecycle: count, bar (filling over 0.5 s) and time left.
    void update() override;

private:
    float _adFill = -1;  ///< target of the bar's fill as last started
};

/// The pending period of one completed order. Owned by its node.
class CurrencyPendingView : public OfferWidget {
public:
    /// Engine lifecycle: binds the speed-up buttons.
    void awake() override;
    /// Engine lifecycle: time left, "In review" once over, the buttons' cooldowns.
    void update() override;
    /// Engine lifecycle: unbinds.
    void on_destroy() override;
    /// Starts (once) or resumes the pending period of offer (`currency`, `index`).
    void Bind(const std::string& currency, int index) override;
    /// A speed-up button: 30 or 120 minutes.
    void OnClickSpeedUp(int minutes);
    /// The countdown text as shown ("168:00:00" for a full period).
    static std::string PendingText(int seconds);

private:
    std::vector<platform::Connection> _connections;
};

}  // namespace Velmora::CashOut
