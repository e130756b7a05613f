#pragma once
// The overlay of the in-game currency layer: the starter `InitCashOutGame` that creates the common
// canvas (the currency manager, the balance buttons, the tips) and the effect canvas (the effect
// layer and the flying notes) and decides from the redeem status whether the cash-out features are
// enabled; `ChangeBtnValue`, the balance texts of the two buttons; `VelmoraTipsCanvas`, a canvas that
// only survives scene changes.
//
// The starter runs when the overlay is created at start-up and again each time the cash-out manager
// reports its open check ("IsCashOutBool"), so the packet button appears once the redeem client opens.
//
// Depends on: the redeem client's status, the currency manager, the message center. Never: changes a
// balance.
//
// ChangeBtnValue template values: {"GoldText": "", "DiamondText": ""} (paths of the text nodes under
// its node; empty: that text is not shown).

#include <string>

#include "foundation/message_center.hpp"
#include "platform/core/behaviour.hpp"
#include "platform/core/connection.hpp"
#include "platform/core/object.hpp"

namespace platform {
class AppContext;
class Node;
class Text;
}  // namespace platform

namespace Velmora::CashOutGame {

/// The overlay's starter; a service of the application context.
class InitCashOutGame {
public:
    /// Template names of the two overlay canvases.
    static constexpr const char* kCommonCanvas = "CommonCanvas";
    static constexpr const char* kEffectCanvas = "EffectCanvas";

    explicit InitCashOutGame(platform::AppContext& ctx);
    /// The starter of the current context.
    static InitCashOutGame& Instance();
    /// Whether the cash-out features are enabled.
    static bool IsInitCashOutBool();

    /// Creates the two canvases if not yet created, then runs IsInitCashOut.
    void IsCashOutView();
    /// Sets the flag from the redeem status, activates the common canvas, applies the flag to the
    /// manager, activates the effect canvas.
    void IsInitCashOut();
    /// The created canvases (nullptr before IsCashOutView or without their templates).
    platform::Node* CommonCanvasObj() const { return _common.get(); }
    platform::Node* EffectCanvasObj() const { return _effect.get(); }

private:
    platform::AppContext& ctx_;
    platform::Ref<platform::Node> _common, _effect;
    platform::Connection _open;
};

/// The balance texts of the diamond and gold buttons. One per context (the common canvas's).
class ChangeBtnValue : public platform::Behaviour {
public:
    /// The live one, or nullptr.
    static ChangeBtnValue* Find();
    void configure(const platform::TemplateValues& values) override;
    /// Engine lifecycle: finds the texts and listens to language changes (the money format differs).
    void awake() override;
    /// Engine lifecycle: stops listening.
    void on_destroy() override;
    /// Engine lifecycle: first frame, both texts.
    void start() override { UpdateCash(); }
    /// Gold text = the "PayPal" balance text.
    void UpdateGoldBtn();
    /// Diamond text = the "Diamond" balance text.
    void UpdateDiamondBtn();
    /// Both.
    void UpdateCash();
    platform::Text* GoldText() const { return _gold.get(); }
    platform::Text* DiamondText() const { return _diamond.get(); }

private:
    std::string _goldPath, _diamondPath;
    platform::Ref<platform::Text> _gold, _diamond;
    platform::Connection _language;
};

/// A canvas that only survives scene changes.
class VelmoraTipsCanvas : public platform::Behaviour {
public:
    void awake() override;
};

}  // namespace Velmora::CashOutGame
