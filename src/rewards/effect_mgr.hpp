#pragma once
// The reward effects: the effect layer on which coin-fly effects play (`EffectMgr`, with its ring
// bursts of ten pieces), the flying reward note that drifts across the main screen and pays out a
// cash claim after a rewarded video (`CurrencyFly`, and its cash twin `CurrencyFlyCash`), and a
// decorative shine (`CurrencyLight`).
//
// The note (every frame while it flies): tilts with its direction, moves along it, turns vertically
// every 3-4 s (slowing to 50 units/s first; falling at -2 turns into rising at 1 and back) and
// horizontally every 15 s; below -1500 it is reset. A reset puts it back at its start, stopped, and it
// flies again after 60 s (game time). A click plays "DL_Btn" and asks for a rewarded video; a reward
// opens the cash claim ("PayPal", "FlyPP"); skipped or missing videos show a tip; every case resets.
//
// Depends on: tweens, the timer list, the cash-out instance, the rewarded advert of this module,
// toasts, sounds. Never: pays a note's reward without a watched video, or counts a click twice while
// its video plays.
//
// EffectMgr template values: {"CoinEffect": "", "Diamond1Effect": "", "Diamond2Effect": "" (template
//   names of the pieces; empty: a plain picture), "mask": "mask" (child path)}.
// CurrencyFly template values: {"startSpeed": 200 (units/s), "rotateSpeed": 1 (tilt factor),
//   "restSeconds": 60}.
// CurrencyLight template values: {"isScale": false, "Time": 1.5 (seconds per sweep)}.

#include <functional>
#include <string>
#include <vector>

#include "platform/core/behaviour.hpp"
#include "platform/core/connection.hpp"
#include "platform/core/math.hpp"
#include "platform/core/object.hpp"
#include "platform/tween/tween_manager.hpp"

namespace platform {
class Node;
}

namespace Velmora::CashOutGame {

/// The effect layer. Owned by its node on the effect canvas; one per context.
class EffectMgr : public platform::Behaviour {
public:
    /// Pieces of one burst.
    static constexpr int kPieces = 10;
    /// Radius of the ring in interface units.
    static constexpr float kRingRadius = 250.0f;

    /// The live layer, or nullptr.
    static EffectMgr* instance();
    void configure(const platform::TemplateValues& values) override;
    void awake() override;
    void on_destroy() override;
    /// Shows or hides the input-blocking mask.
    void showMask(bool on);
    /// Ring bursts of coins / big diamonds / small diamonds flying to `target`; `done` runs when the
    /// last piece arrived.
    void CreatorCoinEffect(platform::Node* target, std::function<void()> done);
    void CreatorDia1Effect(platform::Node* target, std::function<void()> done);
    void CreatorDia2Effect(platform::Node* target, std::function<void()> done);
    /// Pieces of the running bursts (each burst flies and removes only its own).
    size_t PieceCount() const { return goldList.size(); }
    /// Whether the mask is shown.
    bool MaskShown() const;

private:
    void Burst(const std::string& templ, const char* name, float scale, const char* picture, platform::Node* target,
               std::function<void()> done);
    std::string _coinTemplate, _dia1Template, _dia2Template, _maskPath = "mask";
    platform::Ref<platform::Node> mask;
    std::vector<platform::Ref<platform::Node>> goldList;  // pieces of every running burst
    int _running = 0;                                     // bursts not yet landed (the mask stays up)
};

/// The flying reward note.
class CurrencyFly : public platform::Behaviour {
public:
    /// Height (interface units) below which the note has left the screen.
    static constexpr float kBottom = -1500.0f;
    /// Speed (units/s) the note slows to before a vertical turn, and the rate of speed changes.
    static constexpr float kSlowSpeed = 50.0f;

    void configure(const platform::TemplateValues& values) override;
    void awake() override;
    void start() override;
    void update() override;
    void on_destroy() override;
    /// Resets the note: back to its start, stopped, flying again after the rest.
    void OnFlyCashBtn();
    /// The click on the note.
    void OnClick();

    bool Flying() const { return _isMove; }
    float Speed() const { return _speed; }
    float RotateZ() const { return _rotateZ; }
    platform::Vec3 Dir() const { return _dir; }
    platform::Vec3 StartPos() const { return _startPos; }
    float YTime() const { return _yTime; }
    float XTime() const { return _XTime; }
    /// Whether the note waits for its rewarded video.
    bool WaitingAdvert() const { return _waitingAd; }
    /// Advert scene and position, and the claim's event.
    virtual const char* Scene() const { return "Diamond"; }
    virtual const char* Position() const { return "FlyDA"; }

protected:
    void Step(float dt);
    platform::Vec3 _dir{1, -2, 0};
    float _speed = 200, _startSpeed = 200, _rotateSpeed = 1, _rotateZ = 0;
    platform::Vec3 _startPos{};
    float _yTime = 5, _XTime = 15, _time = 60;
    bool _isMove = false, _waitingAd = false;
    platform::Connection _click;
};

/// The cash twin of the note (advert tags "PayPal", "FlyPP").
class CurrencyFlyCash : public CurrencyFly {
public:
    const char* Scene() const override { return "PayPal"; }
    const char* Position() const override { return "FlyPP"; }
};

/// The decorative shine: a sweep across its parent, or a pulse.
class CurrencyLight : public platform::Behaviour {
public:
    void configure(const platform::TemplateValues& values) override;
    void start() override;
    void on_destroy() override;
    bool Pulsing() const { return _isScale; }

private:
    void Sweep();
    void Pulse();
    float Time = 1.5f;
    bool _isScale = false;
    platform::Vec3 _startPos{};
    platform::TweenManager* _tweens = nullptr;  // taken at start; outlives the shine
};

}  // namespace Velmora::CashOutGame
