#pragma once
// DSDKManager: the hub of the in-game currency layer on the common overlay canvas. It shows the
// diamond and gold balances (every balance lives in the redeem client; the manager keeps none),
// creates the reward views on first use (red packet, sign-in, red-packet rain, claim), turns the red
// packet view's gift and exchange buttons into redeem-client operations, lifts the balance buttons
// above an open view and puts them back, runs the packet-button introduction after the first
// completed claim, and advances the shared timer list once per frame.
//
// Gift redemption (tier t of page p): the diamond item 2p + t. Gold-to-diamond exchange (offer t of
// page p): the "PayPal" item 4 + 2p + t (the first four PayPal items are the cash-out offers) and the
// diamond event "ExDia" + (2p + t + 1). Either is submitted for review (one at a time, only while the
// client is open); an accepted review subtracts the item's price, and only then does the gift's order
// start (its ID cleared) or the exchange's diamonds get collected.
//
// Depends on: the redeem client (balances, items, reviews), the cash-out layer (claim broker, form
// count, amount texts, the walkthrough), the timer list, the event dispatcher, localization, toasts,
// tweens. Never: keeps a balance, lets a balance go below 0, or runs two managers at once.
//
// Template values: {"AllBtn": "AllBtn", "PacketBtn": "PacketBtn", "redpackRainBtn": "RedpackRainBtn",
//   "NewGuide": "NewGuide", "packetView": "PacketView", "signView": "SignView",
//   "redpackRainView": "RedpackRainView", "receiveView": "ReceiveView", "newGuideView":
//   "GuideCashout"} (child paths under the manager; template names of the views; the walkthrough is
//   made beside the manager when the introduction ends, unless one exists).

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/d_event_manager.hpp"
#include "foundation/message_center.hpp"
#include "platform/core/behaviour.hpp"
#include "platform/core/connection.hpp"
#include "platform/tween/tween_manager.hpp"
#include "redeem/rdm_config.hpp"
#include "rewards/currency_faces.hpp"
#include "rewards/currency_names.hpp"
#include "rewards/packet_ops.hpp"

namespace Velmora::CashOutGame {

class MyTimer;

/// The currency manager. Owned by its node on the common canvas; one per context.
class DSDKManager : public platform::Behaviour {
public:
    /// Seconds of real time before the rain button shows (again).
    static constexpr float kRainBtnSeconds = 80.0f;
    /// Diamond items whose "show_ad_number" conditions are the gift orders' advert targets.
    static constexpr int kGiftItemCount = 12;
    /// PayPal items before the exchange offers (the cash-out offers).
    static constexpr int kGoldItemOffset = 4;
    /// Store key of the completed-claim count of the packet-button introduction.
    static constexpr const char* kFreePacketCountKey = "DSD_FreePacketCount";
    /// Timer-list id of the rain button's task.
    static constexpr int kRainTimerId = 1000;

    /// The live manager, or nullptr.
    static DSDKManager* instance();
    /// Whether the packet-button introduction or its walkthrough runs.
    static bool isNewGuide() { return CurrencyState().isNewGuide; }
    static void set_isNewGuide(bool on) { CurrencyState().isNewGuide = on; }
    /// Advert targets of the gift orders (entry 2 x page + tier).
    static const std::vector<int32_t>& ADTarget() { return CurrencyState().ADTarget; }
    /// Redeem event of the last exchange ("ExDia" + number; empty before the first).
    static const std::string& ExchangeEventName() { return CurrencyState().ExchangeEventName; }

    void configure(const platform::TemplateValues& values) override;
    /// Engine lifecycle: finds the buttons, registers the handlers (a second manager destroys itself).
    void awake() override;
    /// Engine lifecycle: first frame (rain button task, the introduction count).
    void start() override;
    /// Engine lifecycle: every frame, advances the timer list.
    void update() override;
    void on_destroy() override;

    // --- balances and items --------------------------------------------------------------------
    /// The redeem client's balance of `currency`.
    double GetCash(const std::string& currency) const;
    /// The balance as the overlay shows it ("0" for a balance <= 0).
    std::string GetCashText(const std::string& currency) const;
    /// The item `index` of `currency` (also becomes `rdmItem`); nothing when there is none.
    std::optional<RdmNS::RdmItem> GetRdmItemByIndex(const std::string& currency, int index);
    /// The item's price, 0 without an item.
    double GetRdmItemByIndexValue(const std::string& currency, int index);
    /// Whether the balance covers the chosen page's price of `tier` (0/1) in `currency`.
    bool CheckRdmItemEnough(const std::string& currency, int tier) const;
    /// Submits `rdmItem` for review with `id` as e-mail and account (see the file comment).
    void SendReviewByItem(const std::string& id);
    /// Takes `amount` of the currency if the balance covers it; true on success.
    bool SubCash(CurrencyName currency, float amount);
    /// The item the last look-up found (consumed by SendReviewByItem).
    const std::optional<RdmNS::RdmItem>& rdmItem() const { return _rdmItem; }

    // --- views ---------------------------------------------------------------------------------
    void ShowPacketView();
    void HidePacketView();
    /// Creates the red packet view hidden.
    void initPacketView();
    void ShowSignView();
    void ShowRedpackRainView();
    /// Hides the rain view and its button; the button comes back 80 s later (feature enabled).
    void HideRedpackRainView();
    /// Shows or hides the rain button.
    void IsShowRedpackRainBtn(bool show);
    /// Opens the claim view of (`currency`, `eventName`); see the design of the claim view.
    bool ShowReceiveView(CurrencyName currency, EventName eventName, std::function<void(bool)> callback,
                         bool ignoreForms = false);
    /// Counts one watched advert for every open gift order (creates the packet view hidden if needed).
    void AddAdTimes();
    /// Fills `ADTarget` once from the diamond items' "show_ad_number" conditions (stays empty, and is
    /// tried again next time, while the client has no items).
    void SetAdTarget();
    /// The red packet view's reads over the live manager (installed by `install_currency`).
    static std::shared_ptr<PacketOps> MakePacketOps();
    /// A claim was completed: counts it and runs the packet-button introduction the first time.
    void FreePacketBtn();
    /// Ends the introduction and starts the red packet walkthrough (made on first use). The packet
    /// button's tap calls it while the introduction runs.
    void CloseSelf();
    /// Whether the packet-button introduction runs (the button sits in `NewGuide`).
    bool IntroductionRunning() const;
    /// Applies the starter's flag to the packet button, packet view and rain button, and refreshes
    /// the balance texts.
    void IsCashOutBool();
    /// Applies the redeem client's return type to the packet button; posts "OpenCashOutView".
    void GetReturnType();
    /// Sets the diamond, gold and packet buttons interactable or not.
    void SetBtnInteractable(bool on);
    /// Moves the diamond and/or gold button under `holder` (above an open view).
    void LiftBalanceButtons(platform::Node& holder, bool diamond, bool gold);
    /// Puts the diamond and gold buttons back under `AllBtn` (first and second child).
    void Restore();
    platform::Node* GetDiamondBtn() const { return DiamondBtn.get(); }
    platform::Node* GetGoldBtn() const { return GoldBtn.get(); }
    platform::Node* GetPacketBtn() const { return PacketBtn.get(); }
    platform::Node* GetAllBtn() const { return AllBtn.get(); }
    platform::Node* GetRedpackRainBtn() const { return redpackRainBtn.get(); }
    platform::Node* GetNewGuide() const { return NewGuide.get(); }
    /// The live views (nullptr before their first use or without a template).
    platform::Node* PacketViewNode() const { return packetView.get(); }
    platform::Node* ReceiveViewNode() const { return receiveView.get(); }
    /// Picture key of the exchange's coin ("P1/EffectCoin" of the current language).
    const std::string& Coin() const { return _coin; }
    /// Completed claims counted for the introduction.
    int FreePacketCount() const { return _freePacketCount; }

    // --- button handlers (bound to the overlay's buttons) ----------------------------------------
    void OnClickPacketBtn();
    void OnClickSignBtn();
    void OnClickRedpackRain();

private:
    // Event handlers.
    void OnUpdateDiamondNum(const std::vector<Velmora::ToolUtil::Boxed>&);
    void OnUpdateGoldNum(const std::vector<Velmora::ToolUtil::Boxed>&);
    void OnShowPacketView(const std::vector<Velmora::ToolUtil::Boxed>&) { ShowPacketView(); }
    void OnShowSignView(const std::vector<Velmora::ToolUtil::Boxed>&) { ShowSignView(); }
    void OnShowRedpackRainView(const std::vector<Velmora::ToolUtil::Boxed>&) { ShowRedpackRainView(); }
    void OnHidePacketView(const std::vector<Velmora::ToolUtil::Boxed>&) { HidePacketView(); }
    void OnHideRedpackRainView(const std::vector<Velmora::ToolUtil::Boxed>&) { HideRedpackRainView(); }
    void OnClickReedem1(const std::vector<Velmora::ToolUtil::Boxed>&) { Redeem(0); }
    void OnClickReedem2(const std::vector<Velmora::ToolUtil::Boxed>&) { Redeem(1); }
    void OnClickChangeDia1(const std::vector<Velmora::ToolUtil::Boxed>&) { Exchange(0); }
    void OnClickChangeDia2(const std::vector<Velmora::ToolUtil::Boxed>&) { Exchange(1); }
    void OnLanguage(const Velmora::ToolUtil::MessageEntity*) { LoadCoin(); }

    void Redeem(int tier);
    void Exchange(int tier);
    void LoadCoin();
    void RefreshButtons();
    /// Hides the cash-out hub while a full-screen view is up (`covered`), and shows it again after
    /// if this hid it and the feature is still open.
    void CoverHub(bool covered);
    void ScheduleRainBtn();
    platform::Node* CreateView(platform::Ref<platform::Node>& live, const std::string& templ, bool& reported);
    PacketViewFace* Packet() const;
    void Tip(const char* key);

    std::string _allBtnPath = "AllBtn", _packetBtnPath = "PacketBtn", _rainBtnPath = "RedpackRainBtn",
                _newGuidePath = "NewGuide";
    std::string _packetTemplate = "PacketView", _signTemplate = "SignView", _rainTemplate = "RedpackRainView",
                _receiveTemplate = "ReceiveView", _walkthroughTemplate = "GuideCashout";
    platform::Ref<platform::Node> AllBtn, DiamondBtn, GoldBtn, PacketBtn, redpackRainBtn, NewGuide;
    platform::Ref<platform::Node> packetView, signView, redpackRainView, receiveView;
    bool _packetMissing = false, _signMissing = false, _rainMissing = false, _receiveMissing = false;
    std::optional<RdmNS::RdmItem> _rdmItem;
    std::string _coin = "Imgs/En/P1/EffectCoin";
    int _freePacketCount = 0;
    bool _packetLeads = false;           // the packet button is the row's first child
    bool _hubCovered = false;            // the packet view hid the hub
    std::optional<int> _redeemTier;      // the tier of the gift being submitted
    bool _reviewInFlight = false;
    bool _registered = false, _started = false;
    Velmora::ToolUtil::DEventManager* _events = nullptr;
    MyTimer* _timers = nullptr;
    platform::TweenId _introRotate, _introScale;
    platform::Connection _language;
    std::vector<platform::Connection> _clicks;
};

}  // namespace Velmora::CashOutGame
