#pragma once
// The level flow's wiring: the behaviour types of the HUD and the overlays (and the interface and
// helper types their templates use), and the driver's queries that show the flow's state:
//   hud.state     {coin, coinText, level, background, hp [alphas], banners {name: shows}, bannersShown,
//                  settlement {visible, pending}, pauseVisible, startupVisible}
//   flow.bonus    {armed, active, pockets [indexes], sprites [{name, pocket, image}]}
//   flow.adCalls  {interstitials [{scenes, position}], reviewPrompts}
//
// Depends on: the billiards flow classes, platform ui and automation, the ui helpers.

namespace platform {
class AppContext;
}

namespace billiards {

/// Registers the flow's behaviour types and its automation queries (once per context).
void InstallFlow(platform::AppContext& ctx);

}  // namespace billiards
