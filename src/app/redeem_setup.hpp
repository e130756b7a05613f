#pragma once
// Where the redeem client finds its server: the bundled reference server started in this process on
// a loopback port (the default), a server that cannot be reached ("none"), or a URL. Publishes the
// base address as the setting "redeem.url" and the shared key as "redeem.key".

namespace platform {
class AppContext;
}

namespace app {

/// Starts the embedded server when asked to and publishes the redeem settings. False when the
/// settings are unusable (logged); the game then runs with an unreachable server.
bool setup_redeem(platform::AppContext& ctx);

}  // namespace app
