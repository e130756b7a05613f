#include "app/app.hpp"

#include <algorithm>
#include <cmath>

#include "ads/ads.hpp"
#include "ads/c_ad.hpp"
#include "app/redeem_setup.hpp"
#include "billiards/billiards.hpp"
#include "cashout/cash_out_instance.hpp"
#include "cashout/cash_out_manager.hpp"
#include "foundation/localization/language_automation.hpp"
#include "foundation/localization/language_tool.hpp"
#include "foundation/message_center.hpp"
#include "foundation/ui_helpers/ui_helpers.hpp"
#include "foundation/message_entity.hpp"
#include "platform/automation/automation.hpp"
#include "platform/core/node.hpp"
#include "platform/log/log.hpp"
#include "platform/audio/audio_device.hpp"
#include "platform/haptics/haptics.hpp"
#include "platform/http/network.hpp"
#include "platform/input/pointer_input.hpp"
#include "platform/render/display.hpp"
#include "platform/physics3d_nodes/physics.hpp"
#include "platform/render/world_camera.hpp"
#include "platform/tween/tween_manager.hpp"
#include "platform/ui/ui_query.hpp"
#include "platform/ui/ui_system.hpp"
#include "redeem/rdm_achievement_manager.hpp"
#include "redeem/rdm_api.hpp"
#include "redeem/rdm_sdk.hpp"
#include "redeem/redeem.hpp"
#include "rewards/currency.hpp"
#include "rewards/rewards.hpp"

namespace app {

namespace {

// The first scene: nothing but a loader that loads the game scene on its first frame.
class SceneLoader final : public platform::Behaviour {
public:
    void start() override { context().tree().load_scene("Game"); }
};

// The driver's `post`: a message on the message center, as a sender in the game would post it.
void install_post_command(platform::AppContext& ctx) {
    using Json = platform::Automation::Json;
    ctx.service<platform::Automation>().add_command("post", [](const Json& req) -> Json {
        auto name = req.find("message");
        if (name == req.end() || !name->is_string() || name->get<std::string>().empty())
            throw platform::AutomationError("'message' must be a non-empty string");
        std::string error;
        auto payload = req.find("payload");
        auto entity = Velmora::ToolUtil::MessageEntity::FromJson(payload == req.end() ? Json() : *payload, &error);
        if (!error.empty()) throw platform::AutomationError("'payload': " + error);
        Velmora::ToolUtil::MessageCenter::DispatchMessage(name->get<std::string>(), entity ? &*entity : nullptr);
        return {};
    });
}

// Direct deductions of the game go to the redeem client's counters, as the design's callers do.
void connect_cash_balance() {
    Velmora::CashOut::CashOutInstance::SetCashBalance({
        .get = [](const std::string& currency) { return RdmNS::RdmApi::GetCash(currency); },
        .sub =
            [](const std::string& currency, double value) {
                if (auto* sdk = RdmNS::RdmSdk::GetInstance(); sdk && sdk->achievementManager)
                    sdk->achievementManager->SubCash(currency, value).Save();
            },
    });
}

}  // namespace

void install_subsystems(platform::AppContext& ctx) {
    // Every module wires itself (its services, behaviour types and driver queries) in its own install
    // function; this is the one place that calls them, bottom layer first.
    ctx.service<platform::Automation>();
    install_post_command(ctx);
    platform::install_display(ctx);
    ctx.service<platform::TweenManager>();
    platform::install_audio(ctx);
    platform::install_haptics(ctx);
    platform::install_pointer_input(ctx);
    platform::install_physics3d(ctx);
    platform::install_ui(ctx);
    platform::install_ui_automation(ctx);
    Velmora::ToolUtil::InstallUiHelpers(ctx);
    Velmora::ToolUtil::InstallLocalization(ctx);
    // The toast and loading overlay lives for the whole run.
    if (auto* tips = ctx.templates().instantiate(std::string_view("TipsCanvas"))) ctx.tree().dont_destroy_on_load(*tips);
    setup_redeem(ctx);
    ctx.service<platform::Network>();
    redeem::install(ctx);
    connect_cash_balance();
    // The advert layer before the cash-out layer: the cash-out canvas holds the rating prompt, whose
    // behaviour type must be registered before the canvas is built.
    Velmora::Ad::install(ctx);
    Velmora::CashOutGame::install(ctx);
    Velmora::CashOut::install(ctx);
    Velmora::CashOut::create_cash_out_manager(ctx);
    Velmora::CashOutGame::install_currency(ctx);
    Velmora::CashOutGame::create_currency_overlay(ctx);
    billiards::install(ctx);
    ctx.behaviours().add<SceneLoader>("SceneLoader");
    ctx.tree().register_scene("Loader", [](platform::SceneTree& tree) {
        platform::Node& loader = tree.create_node("Loader");
        loader.add<SceneLoader>();
        // The loading picture stays up until the game scene replaces this one.
        if (!tree.context().templates().instantiate(std::string_view("ViewLoading"), &loader))
            platform::log_warn("app: the loading picture \"ViewLoading\" is missing");
    });
    ctx.tree().register_scene("Game", [](platform::SceneTree& tree) {
        billiards::build_game_scene(tree);
        // The game screen says "C_Play" and names the banner's tags while it shows. The app adds
        // the advert layer's behaviour here so that the billiards templates (and their tests) need
        // no advert layer.
        if (platform::Node* hud = tree.find("OV_UI"))
            hud->add<Velmora::Ad::BannerView>();
        else
            platform::log_warn("app: the game screen \"OV_UI\" is missing; no banner tags or C_Play");
    });
}

}  // namespace app
