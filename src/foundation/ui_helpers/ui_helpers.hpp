#pragma once
// User-interface helpers shared by the game and the reward and cash-out views:
//   TipsView         toasts and the loading spinner, on the overlay "TipsCanvas"
//   UITemplate       the pop-up window base (grow on enable, shrink and hide on close)
//   UIObjectMask     registers its canvas as a hit-tester; CheckClickUIObj asks them all
//   ParMove          pulls an emitter's particles towards a target node (coins to a counter)
//   CATool           the coin-fly effect (with its tap-blocking layer) and the ribbon effect
//   TimeReciprocal   the three-day countdown label, meant to be specialised
//
// Depends on: platform core (nodes, scheduler, clock, seeded random), ui, ui_tween and tween, input;
// the foundation (Singleton, PlayerPrefs, DateTimeUtil), the sound service and, when it is built,
// localization. Time is always the context's game time; randomness the context's seeded generator.
// Must never: read the system clock, use a random source of its own, or keep a raw pointer to a node
// across frames (handles only).

namespace platform {
class AppContext;
class BehaviourRegistry;
}  // namespace platform

namespace Velmora::ToolUtil {

/// Registers the behaviour types of this module under their class names ("TipsView", "UITemplate",
/// "UIObjectMask", "ParMove", "TimeReciprocal") so templates can name them.
void RegisterUiHelperBehaviours(platform::BehaviourRegistry& registry);
/// Installs the module in a context: the behaviour types above. Call once per context, after the UI
/// toolkit (`platform::install_ui`).
void InstallUiHelpers(platform::AppContext& ctx);

}  // namespace Velmora::ToolUtil
