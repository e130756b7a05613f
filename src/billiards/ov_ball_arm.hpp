#pragma once
// OV_BallArm: the cue arm on the cue ball. This is the arm's shooting and aiming core: its
// orientation (the arm's up axis points from the aimed-at point back through the cue ball, so the
// shot goes along the negated up vector), automatic aiming at a pottable ball, and the shot that
// launches the cue ball. Dragging, tap-to-aim and the aiming guide's lines belong to the cue-control
// UI, which builds on these operations.
//
// Template values: {"layerMask": ["table", "Wall"], "radius": 0.42}

#include <string>
#include <vector>

#include "platform/core/behaviour.hpp"
#include "platform/core/math.hpp"

namespace billiards {

class OV_Ball;

/// The cue arm. Owned by its node, which the level builder creates per level (top-level, hidden).
class OV_BallArm : public platform::Behaviour {
public:
    /// Reads the template values listed at the top of this file.
    void configure(const nlohmann::ordered_json& values) override;
    /// Engine lifecycle: once, when created.
    void awake() override;
    /// Engine lifecycle: each time it becomes enabled.
    void on_enable() override;
    /// Engine lifecycle: when destroyed.
    void on_destroy() override;

    /// The cue ball this arm shoots.
    void Set_Ball(OV_Ball* ball);
    /// The cue ball, or nullptr.
    OV_Ball* Ball() const;
    /// Keeps only the z angle of the arm's rotation and puts the cue stick back to rest.
    void SetEuler();
    /// Searches, 0.05 s from now, a ball with an open line to a pocket and aims at its ghost point.
    void AutomaticAiming();
    /// The search itself (what AutomaticAiming runs); true when an open pocket shot was found.
    bool AimNow();
    /// Shoots with power `value` (0…1): after the stick's 0.1 s stroke, the cue ball leaves with
    /// strength 50 × value and the arm hides.
    void Shoot(float value);
    /// Turns the arm to z angle `deg` (degrees): the shot then goes along (sin z, −cos z).
    void SetAngle(float deg);
    /// The arm's z angle, degrees.
    float Angle() const;
    /// Unit shot direction in the table plane.
    platform::Vec3 ShotDirection() const;
    /// Points the arm so that the shot goes from the arm toward `target` (z ignored).
    void AimAt(platform::Vec3 target);
    /// Shows the arm on the cue ball, oriented as it is.
    void Show();
    /// Degrees between the directions B→A and B→C measured as the game does (0…360, unwrapped).
    static float AngleBetweenThreePoints(platform::Vec3 A, platform::Vec3 B, platform::Vec3 C);

    uint32_t layerMask = 0;      ///< layers hit by automatic aiming (balls and cushions)
    float radius = 0.42f;        ///< sphere-cast radius, world units
    bool FoundPocketShot() const { return _found; }  ///< the last search found an open pocket shot
    platform::Node* ChosenPocket() const;             ///< pocket of the last found shot, or nullptr

private:
    platform::Ref<OV_Ball> _ball;
    platform::Ref<platform::Node> _target, _chosenPocket;
    std::vector<std::string> _maskNames{"table", "Wall"};
    bool _found = false;
    bool _iSSdkSprite = false;
};

}  // namespace billiards
