#include "app/app.hpp"

#include "app/redeem_setup.hpp"
#include "platform/automation/automation.hpp"
#include "platform/core/node.hpp"
#include "platform/http/network.hpp"

namespace app {

namespace {

// The first scene: nothing but a loader that loads the game scene on its first frame.
class SceneLoader final : public platform::Behaviour {
public:
    void start() override { context().tree().load_scene("Game"); }
};

}  // namespace

void install_subsystems(platform::AppContext& ctx, const AppOptions& options) {
    ctx.service<platform::Automation>();
    setup_redeem(ctx);
    ctx.service<platform::Network>();
    ctx.behaviours().add<SceneLoader>("SceneLoader");
    ctx.tree().register_scene("Loader", [](platform::SceneTree& tree) {
        tree.create_node("Loader").add<SceneLoader>();
    });
    ctx.tree().register_scene("Game", [](platform::SceneTree& tree) { tree.create_node("Game"); });
}

}  // namespace app
