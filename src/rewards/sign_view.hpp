#pragma once
// SignView: the sign-in panel over the rules of rewards/sign_in.hpp, in two variants that share the
// mechanism and the store keys.
//
//   variant                        opened by                              online counter     online claim
//   Velmora::CashOutGame::SignView the currency manager ("ShowSignView")  the reward counter Diamond / "OnlineDA", in-game claim view
//   Velmora::CashOut::SignView     the cash-out manager ("OpenSignView")  the cash-out one   "Amazon" / "OnlineAM", cash claim view
//
// Both claim a day through the cash claim view ("PayPal" / "SignPP", forms ignored, the hub's
// buttons lifted); the advert button first shows a rewarded video (scene "Sign", position
// "SignClaimX3"). A claim is checked again when its answer arrives: a second tap, a doubled or late
// callback, or a day that was claimed meanwhile records nothing. Every showing re-reads the week
// from the network clock (+ `Day` test days). The online bar updates every 0.1 s; the claim button
// shows while a stage is claimable. When the 25-minute target is reached the in-game variant hides
// its counter's object; both show it again, with the online time reset, when a cycle's fourth stage
// is claimed. The cash-out variant hides the overlay's sign button while shown.
//
// Node paths under the view (template "SignView" / "CashSignView"): "all" (animated panel),
// "all/colseBtn", "all/Title", "all/signBtns0" ... "all/signBtns6" (each with "dayText" and "locks<i>",
// its claimed mark), "all/claimBtn", "all/claimADBtn", "all/DoneText", "all/amImg0" ... "all/amImg3", "all/minText0" ... "all/minText3",
// "all/Bar/barImg", "all/orderText", "all/amClaimBtn".
//
// Template values: {"Day": 0 (test days added to the network time), "signImgs": ["<claimable look>",
// "<claimed look>"] (pictures), "all", "colseBtn" (see UITemplate)}.
//
// Depends on: the sign-in rules, the network clock, the online-time counters, the cash-out instance,
// the currency manager, the claim advert hooks, localization, toasts, tweens, sounds.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/message_center.hpp"
#include "foundation/ui_helpers/ui_template.hpp"
#include "platform/core/connection.hpp"
#include "platform/core/date_time.hpp"
#include "platform/tween/tween_manager.hpp"
#include "rewards/sign_in.hpp"

namespace platform {
class AppContext;
class Node;
class Button;
}  // namespace platform

namespace Velmora::CashOutGame {

class OnlineOftenBase;

/// The shared panel; the variants below fill in their sources and claim flows.
class SignViewBase : public Velmora::ToolUtil::UITemplate {
public:
    /// Seconds between two updates of the online track.
    static constexpr double kUpdateSeconds = 0.1;
    /// Tint of a claimed day's images (198, 198, 198).
    static constexpr float kClaimedTint = 198.0f / 255.0f;
    /// Tint of a claimed online stage (100, 100, 100).
    static constexpr float kStageTint = 100.0f / 255.0f;

    void configure(const platform::TemplateValues& v) override;
    void awake() override;
    /// Engine lifecycle: first frame starts the online targets and the 0.1 s update.
    void start() override;
    /// Engine lifecycle: every showing re-reads the week.
    void on_enable() override;
    void on_disable() override;
    void on_destroy() override;

    /// Shows the view (bound to a sign-in button).
    void OnClickSignBtn();
    /// The claim button.
    void OnClickClaim();
    /// The claim-after-advert button.
    void OnClickClaimAd();
    /// The online claim button.
    void OnClickOnlineClaim();
    /// One update of the online track (also the 0.1 s repeat).
    void UpdateOnline();

    /// The week as last shown.
    const SignWeek& Week() const { return _week; }
    /// The online track.
    const SignOnlineTrack& Online() const { return _online; }
    /// Whether a day / an online claim is in flight.
    bool DayClaimPending() const { return _dayGate.Pending(); }
    bool OnlineClaimPending() const { return _onlineGate.Pending(); }
    /// Days and online stages recorded by this view (for the driver).
    int DaysRecorded() const { return _daysRecorded; }
    int StagesRecorded() const { return _stagesRecorded; }
    /// Text of the time left to the running online target.
    std::string OrderText() const;
    /// The variant's name ("CashOutGame" or "CashOut").
    virtual const char* Variant() const = 0;
    /// Test days added to the network time.
    int Day = 0;

protected:
    /// The network time this variant reads.
    virtual platform::DateTime Now() const = 0;
    /// The online-time counter this variant reads (nullptr when there is none).
    virtual OnlineOftenBase* Counter() const = 0;
    /// Opens the online claim flow; `done(true)` on collection (at most once).
    virtual void OpenOnlineClaim(std::function<void(bool)> done) = 0;
    /// Time-left text of this variant.
    virtual std::string FormatLeft(platform::TimeSpan left) const = 0;
    /// Whether the counter's object is hidden when the last target is reached.
    virtual bool HidesCounterWhenOver() const = 0;
    /// Shown / hidden hooks of the variant.
    virtual void OnShown() {}
    virtual void OnHidden() {}

private:
    void ApplyWeek();
    void ClaimDay(bool afterAdvert);
    void DayClaimed(int day);
    void StageLit(int stage);
    void StageClaimed(const SignOnlineClaim& c);
    void SetOnlineButton();
    void SetCounterShown(bool shown) const;
    void Relabel(const Velmora::ToolUtil::MessageEntity* = nullptr);
    void ResetStages();

    std::array<platform::Ref<platform::Node>, 7> _signBtns, _locks;
    std::array<platform::Ref<platform::Node>, 4> _amImg;
    std::array<platform::TweenId, 4> _amPulse{};
    std::array<std::string, 2> _signImgs{"Imgs/En/UI/ButtonOrange", "Imgs/En/UI/ButtonGray"};
    std::string _stagePicture = "P1/SignOnlineDA";
    platform::Ref<platform::Node> _claimBtn, _claimADBtn, _amClaimBtn, _orderText, _barImg, _doneText, _title;
    bool _isClaimBtn = false;
    bool _adBtnGone = false;  // the advert button, once hidden by a claim, stays hidden
    SignWeek _week;
    SignOnlineTrack _online;
    ClaimGate _dayGate, _onlineGate;
    int _daysRecorded = 0, _stagesRecorded = 0;
    std::vector<platform::Connection> _clicks;
    platform::Connection _language;
};

/// The in-game variant (currency manager).
class SignView final : public SignViewBase {
public:
    const char* Variant() const override { return "CashOutGame"; }
    /// The live in-game sign-in view, or nullptr.
    static SignView* Find();

protected:
    platform::DateTime Now() const override;
    OnlineOftenBase* Counter() const override;
    void OpenOnlineClaim(std::function<void(bool)> done) override;
    std::string FormatLeft(platform::TimeSpan left) const override;
    bool HidesCounterWhenOver() const override { return true; }
};

/// The overlay's add-currency button (the diamond balance): raises "ShowSignView" when clicked.
/// Template values: {"button": "" (path of the button below this node; empty: this node),
/// "whileOpen": false (shown only while the cash-out feature is open)}.
class SignEntry final : public platform::Behaviour {
public:
    void configure(const platform::TemplateValues& v) override;
    void awake() override;
    /// Engine lifecycle: follows the feature's open flag (with "whileOpen").
    void update() override;
    void on_destroy() override;

private:
    std::string _buttonPath;
    bool _whileOpen = false;
    platform::Ref<platform::Node> _button;
    platform::Connection _click;
};

/// Registers both views, the overlay's button and the driver query "sign.state".
void install_sign(platform::AppContext& ctx);
/// Builds the cash-out variant under the cash-out canvas as "SignView" (once; nothing without a
/// cash-out manager).
void create_cash_sign_view(platform::AppContext& ctx);

}  // namespace Velmora::CashOutGame

namespace Velmora::CashOut {

/// The cash-out variant (cash-out manager, the hub's sign button).
class SignView final : public Velmora::CashOutGame::SignViewBase {
public:
    const char* Variant() const override { return "CashOut"; }
    /// The live cash-out sign-in view, or nullptr.
    static SignView* Find();

protected:
    platform::DateTime Now() const override;
    Velmora::CashOutGame::OnlineOftenBase* Counter() const override;
    void OpenOnlineClaim(std::function<void(bool)> done) override;
    std::string FormatLeft(platform::TimeSpan left) const override;
    bool HidesCounterWhenOver() const override { return false; }
    void OnShown() override;
    void OnHidden() override;
};

}  // namespace Velmora::CashOut
