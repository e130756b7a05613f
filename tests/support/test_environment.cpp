// Every test process runs without a screen or a sound card, whatever the machine has, and finds the
// assets and the build's generated files of this build tree. Set before any test starts; a value
// already in the environment (a developer's choice) is kept.
#include <cstdlib>

namespace {

const bool kEnvironmentSet = [] {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    setenv("SDL_RENDER_DRIVER", "software", 0);
    setenv("VELMORA_ASSETS", VELMORA_TEST_ASSETS, 0);
    setenv("VELMORA_GENERATED", VELMORA_TEST_GENERATED, 0);
    return true;
}();

}  // namespace
