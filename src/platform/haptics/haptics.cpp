#include "platform/haptics/haptics.hpp"

#include <algorithm>
#include <cmath>

#include <SDL.h>

#include "platform/core/context.hpp"

namespace platform {

namespace {

constexpr size_t kRecordCap = 10000;

struct PresetShape {
    HapticPreset preset;
    std::string_view name;
    int ms;
    float intensity;
    float sharpness;
};

// Lengths and strengths close to what phones give for these patterns: impacts are one short knock
// (rigid: sharp, soft: dull), notifications a slightly longer buzz.
constexpr PresetShape kPresets[] = {
    {HapticPreset::Selection, "selection", 10, 0.3f, 0.8f},
    {HapticPreset::Success, "success", 60, 0.6f, 0.5f},
    {HapticPreset::Warning, "warning", 80, 0.7f, 0.6f},
    {HapticPreset::Failure, "failure", 120, 0.9f, 0.5f},
    {HapticPreset::LightImpact, "light-impact", 15, 0.35f, 0.5f},
    {HapticPreset::MediumImpact, "medium-impact", 25, 0.6f, 0.5f},
    {HapticPreset::HeavyImpact, "heavy-impact", 35, 1.0f, 0.4f},
    {HapticPreset::RigidImpact, "rigid-impact", 20, 0.8f, 1.0f},
    {HapticPreset::SoftImpact, "soft-impact", 30, 0.5f, 0.1f},
};

const PresetShape& shape(HapticPreset p) {
    for (const auto& s : kPresets)
        if (s.preset == p) return s;
    return kPresets[0];
}

float unit(float v) { return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f); }

}  // namespace

std::string_view haptic_preset_name(HapticPreset p) { return shape(p).name; }

Haptics::Haptics(AppContext& ctx) : ctx_(ctx) {
    if (ctx_.setting("haptics.device") == "none") return;
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER | SDL_INIT_HAPTIC) != 0) {
        log_infof("haptics: no device support ({}); requests are recorded only", SDL_GetError());
        return;
    }
    subsystem_ = true;
    for (int i = 0; i < SDL_NumJoysticks() && !controller_; ++i) {
        if (!SDL_IsGameController(i)) continue;
        SDL_GameController* gc = SDL_GameControllerOpen(i);
        if (gc && SDL_GameControllerHasRumble(gc)) {
            controller_ = gc;
            log_infof("haptics: rumble on controller '{}'", SDL_GameControllerName(gc) ? SDL_GameControllerName(gc) : "?");
        } else if (gc) {
            SDL_GameControllerClose(gc);
        }
    }
    for (int i = 0; i < SDL_NumHaptics() && !controller_ && !haptic_; ++i) {
        SDL_Haptic* h = SDL_HapticOpen(i);
        if (h && SDL_HapticRumbleSupported(h) == SDL_TRUE && SDL_HapticRumbleInit(h) == 0) {
            haptic_ = h;
            log_infof("haptics: rumble on '{}'", SDL_HapticName(i) ? SDL_HapticName(i) : "?");
        } else if (h) {
            SDL_HapticClose(h);
        }
    }
    if (!has_device()) log_info("haptics: no device that can rumble; requests are recorded only");
}

Haptics::~Haptics() {
    if (controller_) SDL_GameControllerClose(controller_);
    if (haptic_) SDL_HapticClose(haptic_);
    if (subsystem_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER | SDL_INIT_HAPTIC);
}

void Haptics::emit(std::string kind, int ms, float intensity, float sharpness) {
    ms = std::max(0, ms);
    intensity = unit(intensity);
    sharpness = unit(sharpness);
    bool delivered = false;
    if (controller_) {
        // Low-frequency motor for body, high-frequency for sharpness.
        auto low = static_cast<Uint16>(std::lround(0xFFFF * intensity * (1.0f - 0.5f * sharpness)));
        auto high = static_cast<Uint16>(std::lround(0xFFFF * intensity * (0.5f + 0.5f * sharpness)));
        delivered = SDL_GameControllerRumble(controller_, low, high, static_cast<Uint32>(ms)) == 0;
    } else if (haptic_) {
        delivered = SDL_HapticRumblePlay(haptic_, intensity, static_cast<Uint32>(ms)) == 0;
    }
    records_.push_back(HapticRecord{.seq = ++seq_,
                                    .kind = std::move(kind),
                                    .duration_ms = ms,
                                    .intensity = intensity,
                                    .sharpness = sharpness,
                                    .delivered = delivered,
                                    .time = ctx_.clock().real_time()});
    if (records_.size() > kRecordCap) records_.pop_front();
}

void Haptics::vibrate(int ms, float intensity) { emit("vibrate", ms, intensity, 0.5f); }

void Haptics::play(HapticPreset preset) {
    const auto& s = shape(preset);
    emit(std::string(s.name), s.ms, s.intensity, s.sharpness);
}

void Haptics::transient(float intensity, float sharpness) {
    // A transient is one short knock; sharper pulses are shorter.
    float sh = unit(sharpness);
    emit("transient", static_cast<int>(std::lround(20 - 10 * sh)), intensity, sh);
}

std::vector<HapticRecord> Haptics::records_since(uint64_t since) const {
    std::vector<HapticRecord> out;
    for (const auto& r : records_)
        if (r.seq > since) out.push_back(r);
    return out;
}

}  // namespace platform
