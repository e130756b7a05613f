#pragma once
// CashOutAwardMarquee: the award marquee's panel over the AwardMarquee model (template
// "CashOutAwardMarquee", on the cash-out canvas, shown on "OpenAwardMarqueeView" by the manager),
// and CashOutAwardMarqueeBtn, its button in the right margin beside the table.
//
//   all/closeBtn                   hides the panel
//   all/days/day<d> (d = 0, 1, 2)  one picture per mission day (its "label": "Day *"); only the
//                                  current day's is shown
//   all/tasks                      three rows of the template "CashOutAwardMarqueeRow" (made at
//                                  InitView): titleText, progressText, check
//   all/amountText, all/usdText    the prize ("$" + money or "0.1") and the bitcoin variant's " ≈ N USD"
//   all/infoText                   "Withdraw * directly after completing the 3day mission"
//   all/withdrawBtn                the claim (refused with a tip before all three days are done)
//   notices                        the winners' notices (template "CashOutAwardMarqueeTip": bg, text)
//
// InitView (the manager's open check; once): nothing once the mission is over; otherwise listens to
// "CashOutAwardMarqueeAddTarget" and "AmendInitLanguageTool", makes the rows and computes the day.
// Day 3 ends the mission: the panel hides and "IsCashOutBool" goes out (no payload), on which the
// button hides for good.
//
// While shown, on the clock service's unscaled time (the table's game time stands still under a
// form): a notice every 1 to 3.5 s (random, the context's generator) with a TempEmail ID and network
// now minus 0 to 5 minutes; each starts at `startPos`, fades in over 1 s (background to half, text to
// full), drifts to `endPos` over 2 s (ease out), fades out from 1.5 s over 0.5 s and is destroyed at
// 2.5 s, all on the tween manager. Bitcoin variant: the dollar price is asked for with a 5-s time-out
// (market_price.hpp); a failure shows " ≈ 0 USD" and asks again 1 s later while the panel is shown.
//
// Template values: {"IsBTC": false, "startPos": [0, 400], "endPos": [0, 467], "time": 1}.
// Depends on: AwardMarquee, the claim broker, the pickup view's GetCollectCash, the network clock,
// the HTTP client, localization, tips, TempEmail.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cashout/award_marquee.hpp"
#include "cashout/cash_out_btn.hpp"
#include "cashout/cash_out_faces.hpp"
#include "platform/core/behaviour.hpp"
#include "platform/core/connection.hpp"
#include "platform/core/math.hpp"
#include "platform/tween/tween_manager.hpp"

namespace platform {
class HttpOwner;
}

namespace Velmora::CashOut {

/// What a withdraw press did.
enum class MarqueeWithdraw {
    NotReached,  ///< the tip "Have not reach the goal yet." (or the mission is over)
    Opened,      ///< the claim view was asked for
    Busy,        ///< a claim is open or the broker refused the request
};

/// The award marquee's panel. Owned by its node on the cash-out canvas.
class CashOutAwardMarquee : public platform::Behaviour, public CashOutFeatureInit {
public:
    /// Seconds a price request may take; seconds before a failed one is repeated.
    static constexpr double kPriceTimeoutSeconds = 5, kPriceRetrySeconds = 1;
    /// Seconds between notices: at least, at most (times `time`).
    static constexpr double kNoticeMinSeconds = 1.0, kNoticeMaxSeconds = 3.5;
    /// A notice's time lies up to this many seconds before now.
    static constexpr double kNoticeAgeSeconds = 300;
    /// A notice's life: fade-in, drift, fade-out start, fade-out, end (seconds, times `time`).
    static constexpr double kFadeInSeconds = 1.0, kDriftSeconds = 2.0, kFadeOutAt = 1.5, kFadeOutSeconds = 0.5,
                            kNoticeLife = 2.5;
    /// The price line shown while no price is known.
    static constexpr const char* kNoPrice = " \u2248 0 USD";

    CashOutAwardMarquee();
    ~CashOutAwardMarquee() override;
    /// Reads the template values listed at the top of this file.
    void configure(const platform::TemplateValues& v) override;
    /// Engine lifecycle: the buttons.
    void awake() override;
    /// Engine lifecycle: shown: notices start, the day, rows, amounts and (bitcoin) the price.
    void on_enable() override;
    /// Engine lifecycle: hidden: notices and the price request stop.
    void on_disable() override;
    /// Engine lifecycle: notices, price retries, a claim that ended without success.
    void update() override;
    /// Engine lifecycle: the handlers go.
    void on_destroy() override;
    /// The feature opened: listens, makes the rows, computes the day (once; nothing once over).
    void InitView() override;

    /// Computes the day now, as opening the panel does (day 3 ends the mission: hidden, posted).
    int Recompute();
    /// One progress message of `type` (what "CashOutAwardMarqueeAddTarget" does).
    MarqueeAdd AddTarget(int type);
    /// The withdraw button.
    MarqueeWithdraw OnClickWithdraw();
    /// The model.
    AwardMarquee& Model() { return _model; }
    /// Whether InitView has run (and found the mission running).
    bool IsInit() const { return _isInit; }
    /// The bitcoin variant.
    bool IsBTC() const { return _isBTC; }
    /// Switches the variant (tests and tools; the game reads the template value "IsBTC").
    void SetBTC(bool btc) { _isBTC = btc; }
    /// The prize amount of the claim as last read.
    double MyCash() const { return _myCash; }
    /// The price line as shown (bitcoin variant; "" before the panel first asked).
    const std::string& PriceText() const { return _usdText; }
    /// Price requests sent while shown (for the driver and tests).
    int PriceRequests() const { return _priceRequests; }
    /// Notices made since the panel was last shown; notices on screen now.
    int NoticesMade() const { return _noticesMade; }
    int NoticesShown() const;
    /// Texts of the notices on screen, oldest first.
    std::vector<std::string> NoticeTexts() const;
    /// The network clock's local time now.
    static platform::DateTime Now();

private:
    void Refresh();
    void RefreshAmounts(bool readAmount);
    void RequestPrice();
    void MakeNotice();
    void Expire();
    void Close();
    std::string MoneyText() const;

    AwardMarquee _model;
    bool _isBTC = false;
    platform::Vec2 _startPos{0, 400}, _endPos{0, 467};
    double _time = 1;
    bool _isInit = false;
    double _myCash = 0;
    std::string _usdText;
    int _priceRequests = 0;
    double _retryIn = -1;     // seconds to the next price request (below 0: none)
    double _nextNotice = 0;   // seconds to the next notice
    int _noticesMade = 0;
    uint64_t _ticket = 0;
    std::unique_ptr<platform::HttpOwner> _http;
    std::vector<platform::Connection> _connections;
};

/// The marquee's button in the right margin: shown exactly while the feature is open, hidden for
/// good once the mission is over; its icon wiggles and its background turns once every 4 s.
class CashOutAwardMarqueeBtn : public CashOutBtn {
public:
    /// Seconds per background turn; wiggle: tilt step, rocks, rest, degrees.
    static constexpr double kTurnSeconds = 4.0, kTiltSeconds = 0.1, kRestSeconds = 5.0;
    static constexpr int kRocks = 10;
    static constexpr float kTiltDegrees = 5.0f;

    /// Engine lifecycle: the base's binding; hidden for good once over; the background turns.
    void start() override;
    /// Engine lifecycle: shown again: the wiggle again.
    void on_enable() override;
    /// "IsCashOutBool": hidden for good once over, else the base's showing.
    void IsCashOutBool(const Velmora::ToolUtil::MessageEntity* entity) override;
    /// Click sound, then "OpenAwardMarqueeView".
    void OnClick() override;

private:
    void Apply();
    void Wiggle();
    platform::TweenId _spin, _wiggle;
};

}  // namespace Velmora::CashOut
