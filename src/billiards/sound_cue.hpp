#pragma once
// The one place where the billiards game asks for a sound: it goes to the sound service (MusicUtil),
// and is also remembered in `SoundCues`, so tests can see which sounds a rule asked for whatever the
// player's sound switches say.

#include <string>
#include <string_view>
#include <vector>

namespace platform { class AppContext; }

namespace billiards {

/// Sound cues asked for so far in this context (names in order).
struct SoundCues {
    explicit SoundCues(platform::AppContext&) {}
    std::vector<std::string> played;   ///< effect sounds
    std::string music;                 ///< the last background music asked for
    /// How many times `name` was played.
    size_t count(std::string_view name) const;
};

/// Plays a named sound effect.
void PlayEffectMusic(std::string_view name);
/// Starts a named background music.
void PlayBGMusic(std::string_view name);

}  // namespace billiards
