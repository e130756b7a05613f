#include "billiards/sound_cue.hpp"

#include <algorithm>

#include "platform/core/context.hpp"
#include "sound/music_util.hpp"
#include "platform/log/log.hpp"

namespace billiards {

size_t SoundCues::count(std::string_view name) const {
    return static_cast<size_t>(std::count(played.begin(), played.end(), name));
}

void PlayEffectMusic(std::string_view name) {
    Velmora::ToolUtil::MusicUtil::Instance().PlayEffectMusic(name);
    auto& cues = platform::AppContext::current().service<SoundCues>();
    cues.played.emplace_back(name);
    if (cues.played.size() > 4096) cues.played.erase(cues.played.begin(), cues.played.begin() + 2048);
    platform::log_debug(fmt::format("billiards: sound {}", name));
}

void PlayBGMusic(std::string_view name) {
    Velmora::ToolUtil::MusicUtil::Instance().PlayBGMusic(name);
    platform::AppContext::current().service<SoundCues>().music = std::string(name);
    platform::log_debug(fmt::format("billiards: music {}", name));
}

}  // namespace billiards
