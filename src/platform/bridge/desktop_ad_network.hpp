#pragma once
// The desktop advert network of ours behind the SDK bridge: the same call names and the same JSON
// callback messages as the phone SDK, so the game cannot tell the difference.
// - "init" passes the configuration text through unread and, shortly after, delivers the install
//   attribution once (network from the setting "sdk.network", default "organic").
// - Adverts are house adverts drawn in the window above everything (template "DesktopAdvert"): the
//   game feature they promote, a countdown, a close button once the countdown has ended. A rewarded
//   advert grants "onReward" only when its countdown ends; closing it earlier is a skip. A click on
//   the advert is reported and opens nothing.
// - Fill, outcome and length come from the settings "ads.rewardedFill", "ads.interstitialFill",
//   "ads.outcome" ("reward", "skip", "fail") and "ads.seconds", and from the driver's `ads.set`.
//   Headless, an advert runs on the clock service's real time and ends by itself with the set
//   outcome; in a window the player closes it.
// - "getStaticInfo" answers from this machine without personal data: a random device id made on the
//   first start and kept in "<data dir>/sdk_device_id", the build's names, the system's kernel version;
//   never a host name, user name or hardware address.
// - "log" events are appended to "<data dir>/sdk_events.jsonl".
// - The banner (template "DesktopBanner", canvas order 29000: above the game, below full-screen
//   adverts) is a house strip of kBannerCanvasHeight across the canvas at the bottom (position 1) or
//   the top (0), shown by "showOrReShowBanner" from the next frame on (one "onAdImpress" per showing), hidden by
//   "hideBanner", destroyed by "removeBanner". A click on it is reported ("onAdClick").
// Depends on: core, ui (the advert's buttons and texts), json, automation.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/bridge/sdk_bridge.hpp"
#include "platform/core/behaviour.hpp"
#include "platform/core/connection.hpp"
#include "platform/core/object.hpp"

namespace platform {

class AppContext;
class DesktopAdvertView;
class Node;
struct Rect;

/// How the network answers the next requests.
struct AdNetworkSettings {
    bool rewarded_fill = true;      ///< a rewarded advert is ready
    bool interstitial_fill = true;  ///< an interstitial is ready
    std::string outcome = "reward"; ///< headless ending: "reward", "skip" or "fail"
    double seconds = 15;            ///< advert length (countdown), seconds of real time
};

/// The desktop backend of the bridge.
class DesktopAdNetwork final : public SdkBackend {
public:
    /// Seconds of real time from "init" to the attribution message.
    static constexpr double kAttributionDelaySeconds = 0.5;

    DesktopAdNetwork(AppContext& ctx, SdkBridge& bridge);
    ~DesktopAdNetwork() override;

    std::string call(const std::string& method, const std::vector<std::string>& args) override;

    /// The current settings.
    const AdNetworkSettings& settings() const { return settings_; }
    /// Replaces the settings.
    void set_settings(AdNetworkSettings s) { settings_ = std::move(s); }
    /// What is on screen: "none", "rewarded" or "interstitial".
    std::string showing() const;
    /// Whether the banner is up.
    bool banner_shown() const { return banner_shown_; }
    /// The banner's rectangle as drawn, canvas pixels (origin top-left); false when none is on screen.
    bool banner_rect(Rect& out) const;
    /// Whether "init" was called.
    bool initialised() const { return initialised_; }
    /// The configuration text "init" was given, unread.
    const std::string& config_text() const { return config_; }

    // Called by the advert view.
    /// The countdown ended: a rewarded advert grants its reward.
    void on_countdown_end();
    /// The advert was closed (by the player or by itself).
    void on_close();
    /// The advert was clicked.
    void on_click();
    /// The banner was clicked.
    void on_banner_click();

private:
    std::string static_info();
    std::string device_id();
    void show(bool rewarded, const std::string& placement);
    std::string callback_info(const std::string& unit) const;
    void install_automation();
    void show_banner(const std::string& position);

    AppContext& ctx_;
    SdkBridge& bridge_;
    AdNetworkSettings settings_;
    bool initialised_ = false;
    bool attribution_sent_ = false;
    bool banner_shown_ = false;
    std::string config_;
    std::string device_id_;
    std::string placement_;
    bool rewarded_ = false;
    bool rewarded_granted_ = false;
    uint32_t shown_count_ = 0;
    Ref<DesktopAdvertView> view_;
    Ref<Node> banner_;
    bool banner_pending_ = false;  // shown at the start of the next frame
    Connection banner_hook_;
    // Scheduled calls hold a weak reference: the bridge may swap its backend before they run.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

/// The house advert on screen; created by the network, destroys its node when closed.
class DesktopAdvertView : public Behaviour {
public:
    /// Features the house advert promotes, in turn: node names under "Body".
    static constexpr int kFeatures = 4;

    /// Starts the countdown of `seconds`; `rewarded` decides what closing early means; `feature`
    /// picks the promoted feature; `auto_outcome` ("" in a window) ends it by itself.
    void begin(DesktopAdNetwork& network, bool rewarded, double seconds, int feature, std::string auto_outcome);
    /// Closes the advert as the close (or skip) button does.
    void close();
    /// Seconds left on the countdown.
    double remaining() const { return remaining_; }

    void awake() override;
    void update() override;

private:
    void finish_countdown();
    DesktopAdNetwork* network_ = nullptr;
    bool rewarded_ = false;
    bool counting_ = false;
    bool closed_ = false;
    double remaining_ = 0;
    double started_ = 0;
    double seconds_ = 0;
    std::string auto_outcome_;
    std::vector<Connection> buttons_;
};

/// The house banner on screen: reports clicks on its strip to the network that made it.
class DesktopBannerView : public Behaviour {
public:
    /// Binds the view to its network and puts the strip at the bottom (`bottom`) or the top of the canvas.
    void begin(DesktopAdNetwork& network, bool bottom);
    void awake() override;

private:
    DesktopAdNetwork* network_ = nullptr;
    Connection click_;
};

}  // namespace platform
