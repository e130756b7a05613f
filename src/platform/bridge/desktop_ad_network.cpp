#include "platform/bridge/desktop_ad_network.hpp"

#include <sys/utsname.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <random>

#include <fmt/format.h>

#include "platform/automation/automation.hpp"
#include "platform/core/context.hpp"
#include "platform/core/node.hpp"
#include "platform/json/json.hpp"
#include "platform/log/log.hpp"
#include "platform/render/display_size.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/text.hpp"
#include "platform/ui/ui_geometry.hpp"
#include "platform/ui/ui_system.hpp"

namespace platform {
namespace {

using Json = json::ordered_json;

constexpr const char* kRewardedUnit = "desktop-rewarded";
constexpr const char* kInterstitialUnit = "desktop-interstitial";
constexpr const char* kBannerUnit = "desktop-banner";

bool read_bool_setting(AppContext& ctx, const char* key, bool fallback) {
    const std::string v = ctx.setting(key);
    if (v.empty()) return fallback;
    if (v == "true" || v == "1") return true;
    if (v == "false" || v == "0") return false;
    log_warnf("ads: setting \"{}\" = \"{}\" is not true or false; using {}", key, v, fallback);
    return fallback;
}

bool valid_outcome(const std::string& o) { return o == "reward" || o == "skip" || o == "fail"; }

Button* button_at(Node& root, const char* path) {
    Node* n = root.find(path);
    return n ? n->get<Button>() : nullptr;
}

}  // namespace

DesktopAdNetwork::DesktopAdNetwork(AppContext& ctx, SdkBridge& bridge) : ctx_(ctx), bridge_(bridge) {
    settings_.rewarded_fill = read_bool_setting(ctx, "ads.rewardedFill", true);
    settings_.interstitial_fill = read_bool_setting(ctx, "ads.interstitialFill", true);
    if (std::string o = ctx.setting("ads.outcome"); !o.empty()) {
        if (valid_outcome(o)) settings_.outcome = o;
        else log_warnf("ads: setting \"ads.outcome\" = \"{}\" is not reward, skip or fail; using reward", o);
    }
    if (std::string s = ctx.setting("ads.seconds"); !s.empty()) {
        const std::optional<double> v = json::number_from_text<double>(s);
        if (v && *v > 0 && *v <= 600) settings_.seconds = *v;
        else log_warnf("ads: setting \"ads.seconds\" = \"{}\" is not a length from 0 to 600 s; using 15", s);
    }
    ctx.behaviours().add<DesktopAdvertView>("DesktopAdvertView");
    ctx.behaviours().add<DesktopBannerView>("DesktopBannerView");
    banner_hook_ = ctx.tree().add_hook(FramePhase::BeforeFrame, [this] {
        if (!banner_pending_) return;
        banner_pending_ = false;
        if (Node* b = banner_.get()) b->set_active(true);
    });
    install_automation();
}

DesktopAdNetwork::~DesktopAdNetwork() = default;

std::string DesktopAdNetwork::showing() const {
    if (!view_) return "none";
    return rewarded_ ? "rewarded" : "interstitial";
}

std::string DesktopAdNetwork::callback_info(const std::string& unit) const {
    Json info = {{"unitId", unit},
                 {"callbackInfo",
                  {{"network", "house"}, {"placementId", placement_}, {"adsourceId", fmt::format("house-{}", shown_count_ % DesktopAdvertView::kFeatures)}}}};
    return json::dump_compact(info);
}

std::string DesktopAdNetwork::call(const std::string& method, const std::vector<std::string>& args) {
    auto arg = [&](size_t i) { return i < args.size() ? args[i] : std::string(); };
    if (method == "init") {
        config_ = arg(0);
        initialised_ = true;
        if (!attribution_sent_) {
            attribution_sent_ = true;
            ctx_.scheduler().schedule(
                TimerDef{.delay = kAttributionDelaySeconds, .name = "sdk.attribution", .base = TimeBase::Real},
                [this, alive = std::weak_ptr<int>(alive_)] {
                    if (alive.expired()) return;
                    const std::string network = ctx_.setting("sdk.network", "organic");
                    Json info = {{"attrid", device_id()}, {"network", network}, {"campaign", ""}, {"adgroup", ""},
                                 {"creative", ""}};
                    bridge_.send_message("setAttributionInfo", json::dump_compact(info));
                });
        }
        return "";
    }
    if (method == "log") {
        if (const auto& dir = ctx_.options().data_dir; !dir.empty()) {
            std::ofstream out(dir / "sdk_events.jsonl", std::ios::app);
            out << arg(0) << '\n';
            if (!out) log_warn("ads: an SDK log event could not be written to the data directory");
        }
        return "";
    }
    if (method == "getStaticInfo") return static_info();
    if (method == "hasReward") return settings_.rewarded_fill && !view_ ? "true" : "false";
    if (method == "hasInterstitial") return settings_.interstitial_fill && !view_ ? "true" : "false";
    if (method == "showReward") {
        show(true, arg(0));
        return "";
    }
    if (method == "showInterstitial") {
        show(false, arg(0));
        return "";
    }
    if (method == "showOrReShowBanner") {
        show_banner(arg(0));
        return "";
    }
    if (method == "hideBanner" || method == "removeBanner") {
        if (Node* b = banner_.get()) {
            if (method == "removeBanner") {
                b->destroy();
                banner_ = {};
            } else {
                b->set_active(false);
            }
        }
        banner_pending_ = false;
        banner_shown_ = false;
        return "";
    }
    if (method == "getLoadingStatusSummary") {
        return json::dump_compact(Json{{"rewarded", settings_.rewarded_fill ? "ready" : "no_fill"},
                                       {"interstitial", settings_.interstitial_fill ? "ready" : "no_fill"},
                                       {"banner", banner_shown_ ? "shown" : "hidden"}});
    }
    // setActivity, onPause, onResume and the calls the game never makes need no answer here.
    return "";
}

void DesktopAdNetwork::show(bool rewarded, const std::string& placement) {
    const char* unit = rewarded ? kRewardedUnit : kInterstitialUnit;
    if (view_) {
        log_warnf("ads: an advert is on screen already; \"{}\" is refused", placement);
        if (rewarded)
            bridge_.send_message("onRewardedVideoAdPlayFail",
                                 json::dump_compact(Json{{"unitId", unit}, {"code", "busy"}, {"message", "an advert is showing"}}));
        return;
    }
    const bool fill = rewarded ? settings_.rewarded_fill : settings_.interstitial_fill;
    placement_ = placement;
    if (!fill || settings_.outcome == "fail") {
        if (rewarded)
            bridge_.send_message("onRewardedVideoAdPlayFail",
                                 json::dump_compact(Json{{"unitId", unit},
                                                         {"code", fill ? "display_failed" : "no_fill"},
                                                         {"message", fill ? "the advert could not be shown" : "no advert to show"}}));
        else
            bridge_.send_message("onInterstitialAdClose", callback_info(unit));
        return;
    }
    Node* root = ctx_.templates().instantiate(std::string_view("DesktopAdvert"));
    auto* view = root ? root->get<DesktopAdvertView>() : nullptr;
    if (!view) {
        log_error("ads: the advert template \"DesktopAdvert\" is missing; the advert fails");
        if (root) root->destroy();
        if (rewarded)
            bridge_.send_message("onRewardedVideoAdPlayFail",
                                 json::dump_compact(Json{{"unitId", unit}, {"code", "internal"}, {"message", "no template"}}));
        else
            bridge_.send_message("onInterstitialAdClose", callback_info(unit));
        return;
    }
    ctx_.tree().dont_destroy_on_load(*root);
    rewarded_ = rewarded;
    rewarded_granted_ = false;
    view_ = view;
    const int feature = int(shown_count_ % DesktopAdvertView::kFeatures);
    view->begin(*this, rewarded, settings_.seconds, feature, ctx_.options().headless ? settings_.outcome : std::string());
    bridge_.send_message(rewarded ? "onRewardedVideoAdPlayStart" : "onInterstitialAdShow", callback_info(unit));
}

void DesktopAdNetwork::show_banner(const std::string& position) {
    bool bottom = true;
    if (position == "0") bottom = false;
    else if (position != "1") log_warnf("ads: banner position \"{}\" is neither 0 (top) nor 1 (bottom); showing it at the bottom", position);
    Node* node = banner_.get();
    if (!node) {
        node = ctx_.templates().instantiate(std::string_view("DesktopBanner"));
        DesktopBannerView* view = node ? node->get<DesktopBannerView>() : nullptr;
        if (!view) {
            log_error("ads: the banner template \"DesktopBanner\" is missing; no banner is shown");
            if (node) node->destroy();
            return;
        }
        ctx_.tree().dont_destroy_on_load(*node);
        node->set_active(false);
        banner_ = node;
    }
    node->get<DesktopBannerView>()->begin(*this, bottom);
    // Like a phone SDK's banner, it comes up at the start of the next frame, when its impression is
    // reported: by then the game has heard the request and made room for it.
    if (!node->active_self()) banner_pending_ = true;
    if (!banner_shown_) {
        banner_shown_ = true;
        bridge_.send_message("onAdImpress", callback_info(kBannerUnit));
    }
}

bool DesktopAdNetwork::banner_rect(Rect& out) const {
    Node* node = banner_.get();
    Node* strip = node ? node->find("Strip") : nullptr;
    if (!strip || !strip->active_in_hierarchy() || strip->destroying()) return false;
    const Affine2 m = ctx_.service<UiSystem>().to_screen(*strip);
    const Rect r = local_rect(*strip);
    Vec2 lo{1e30f, 1e30f}, hi{-1e30f, -1e30f};
    for (Vec2 c : {Vec2{r.x, r.y}, Vec2{r.x + r.w, r.y}, Vec2{r.x, r.y + r.h}, Vec2{r.x + r.w, r.y + r.h}}) {
        const Vec2 p = m.apply(c);
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y)};
    }
    out = Rect{lo.x, lo.y, hi.x - lo.x, hi.y - lo.y};
    return true;
}

void DesktopAdNetwork::on_banner_click() { bridge_.send_message("onAdClick", callback_info(kBannerUnit)); }

void DesktopAdNetwork::on_countdown_end() {
    if (rewarded_ && !rewarded_granted_) {
        rewarded_granted_ = true;
        bridge_.send_message("onReward", callback_info(kRewardedUnit));
    }
}

void DesktopAdNetwork::on_close() {
    const bool rewarded = rewarded_;
    view_ = {};
    ++shown_count_;
    bridge_.send_message(rewarded ? "onRewardedVideoAdPlayClosed" : "onInterstitialAdClose",
                         callback_info(rewarded ? kRewardedUnit : kInterstitialUnit));
}

void DesktopAdNetwork::on_click() {
    bridge_.send_message(rewarded_ ? "onRewardedVideoAdPlayClicked" : "onInterstitialAdClick",
                         callback_info(rewarded_ ? kRewardedUnit : kInterstitialUnit));
}

std::string DesktopAdNetwork::device_id() {
    if (!device_id_.empty()) return device_id_;
    const auto& dir = ctx_.options().data_dir;
    if (!dir.empty()) {
        std::ifstream in(dir / "sdk_device_id");
        std::string line;
        if (std::getline(in, line) && line.size() == 36) device_id_ = line;
    }
    if (device_id_.empty()) {
        // Random, not derived from anything about the machine or the player; seeded runs repeat.
        const uint64_t seed = ctx_.options().seed;
        std::mt19937_64 gen(seed ? seed * 0xD1B54A32D192ED03ull + 7 : (uint64_t(std::random_device{}()) << 32 | std::random_device{}()));
        const uint64_t a = gen(), b = gen();
        device_id_ = fmt::format("{:08x}-{:04x}-4{:03x}-{:04x}-{:012x}", uint32_t(a >> 32), uint16_t(a >> 16), uint16_t(a) & 0xfff,
                                 uint16_t((b >> 48) & 0x3fff) | 0x8000, b & 0xffffffffffffull);
        if (!dir.empty()) {
            std::ofstream out(dir / "sdk_device_id", std::ios::trunc);
            out << device_id_ << '\n';
            if (!out) log_warn("ads: the device id could not be kept in the data directory");
        }
    }
    return device_id_;
}

std::string DesktopAdNetwork::static_info() {
    struct utsname u {};
    const std::string system = uname(&u) == 0 ? fmt::format("{} {}", u.sysname, u.release) : std::string("Linux");
    Json info = {{"gameName", ctx_.setting("redeem.gameId", "default")},
                 {"pn", ctx_.setting("redeem.packageName", "com.velmora.billiards")},
                 {"appVersion", ctx_.setting("redeem.appVersion", "1.0.0")},
                 {"deviceid", device_id()},
                 {"platform", "linux"},
                 {"idfa", ctx_.setting("redeem.idfa", "00000000-0000-0000-0000-000000000000")},
                 {"uid", ""},
                 {"sessionId", ""},
                 {"idfv", ""},
                 {"android_id", ""},
                 {"band", "desktop"},
                 {"model", "desktop"},
                 {"deviceName", "desktop"},
                 {"systemVersion", system},
                 {"network", "unknown"},
                 {"isVpn", 0},
                 {"isProxy", 0}};
    return json::dump_compact(info);
}

void DesktopAdNetwork::install_automation() {
    ctx_.service<Automation>().add_command("ads.set", [this](const Json& req) -> Json {
        AdNetworkSettings s = settings_;
        auto flag = [&](const char* key, bool& out) {
            if (auto it = req.find(key); it != req.end()) {
                if (!it->is_boolean()) throw AutomationError(fmt::format("'{}' must be true or false", key));
                out = it->get<bool>();
            }
        };
        flag("rewardedFill", s.rewarded_fill);
        flag("interstitialFill", s.interstitial_fill);
        if (auto it = req.find("outcome"); it != req.end()) {
            if (!it->is_string() || !valid_outcome(it->get<std::string>()))
                throw AutomationError("'outcome' must be \"reward\", \"skip\" or \"fail\"");
            s.outcome = it->get<std::string>();
        }
        if (auto it = req.find("seconds"); it != req.end()) {
            if (!it->is_number() || !(it->get<double>() > 0) || it->get<double>() > 600)
                throw AutomationError("'seconds' must be a length above 0 and at most 600");
            s.seconds = it->get<double>();
        }
        settings_ = s;
        return nullptr;
    });
}

// ---------------------------------------------------------------------------------------------
// The advert on screen.

void DesktopAdvertView::awake() {
    if (Button* b = button_at(node(), "CloseBtn")) buttons_.push_back(b->on_click().connect([this] { close(); }));
    if (Button* b = button_at(node(), "SkipBtn")) buttons_.push_back(b->on_click().connect([this] { close(); }));
    if (Button* b = button_at(node(), "Body"))
        buttons_.push_back(b->on_click().connect([this] {
            if (network_ && !closed_) network_->on_click();
        }));
}

void DesktopAdvertView::begin(DesktopAdNetwork& network, bool rewarded, double seconds, int feature,
                              std::string auto_outcome) {
    network_ = &network;
    rewarded_ = rewarded;
    seconds_ = seconds;
    remaining_ = seconds;
    started_ = context().clock().real_time();
    counting_ = true;
    auto_outcome_ = std::move(auto_outcome);
    for (int i = 0; i < kFeatures; ++i)
        if (Node* f = node().find(fmt::format("Body/Feature{}", i))) f->set_active(i == feature);
    if (Node* c = node().find("CloseBtn")) c->set_active(false);
    if (Node* s = node().find("SkipBtn")) s->set_active(rewarded);
    if (Node* r = node().find("RewardNote")) r->set_active(false);
    update();
}

void DesktopAdvertView::update() {
    if (!network_ || closed_) return;
    const double elapsed = context().clock().real_time() - started_;
    if (counting_) {
        remaining_ = std::max(0.0, seconds_ - elapsed);
        if (Node* t = node().find("Countdown/Seconds"))
            if (auto* text = t->get<Text>()) text->set_text(fmt::format("{}", int(std::ceil(remaining_))));
        if (auto_outcome_ == "skip" && elapsed >= seconds_ / 2) return close();
        if (remaining_ <= 0) finish_countdown();
    }
    if (!counting_ && !auto_outcome_.empty()) close();
}

void DesktopAdvertView::finish_countdown() {
    counting_ = false;
    if (Node* c = node().find("Countdown")) c->set_active(false);
    if (Node* s = node().find("SkipBtn")) s->set_active(false);
    if (Node* c = node().find("CloseBtn")) c->set_active(true);
    if (rewarded_)
        if (Node* r = node().find("RewardNote")) r->set_active(true);
    network_->on_countdown_end();
}

void DesktopAdvertView::close() {
    if (closed_ || !network_) return;
    closed_ = true;
    network_->on_close();
    node().destroy();
}

// ---------------------------------------------------------------------------------------------
// The banner on screen.

void DesktopBannerView::awake() {
    if (Button* b = button_at(node(), "Strip"))
        click_ = b->on_click().connect([this] {
            if (network_) network_->on_banner_click();
        });
}

void DesktopBannerView::begin(DesktopAdNetwork& network, bool bottom) {
    network_ = &network;
    // The strip spans the canvas at its bottom or top edge; the canvas is centred on the node.
    const float y = (static_cast<float>(kCanvasHeight) - kBannerCanvasHeight) / 2;
    if (Node* strip = node().find("Strip")) {
        strip->set_size({static_cast<float>(kCanvasWidth), kBannerCanvasHeight});
        strip->set_local_position({0, bottom ? -y : y, 0});
    }
}

}  // namespace platform
