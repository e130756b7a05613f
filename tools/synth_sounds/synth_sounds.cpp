// synth_sounds: writes every sound clip the game plays as a WAV file (22 050 Hz, mono, 16-bit),
// synthesised from scratch: wooden cue knocks, phenolic ball clacks, cushion and pocket thuds,
// coin chimes, combo jingles, button clicks, a countdown drum and a looping background tune.
// Deterministic: the same build writes the same bytes. Usage: velmora_synth_sounds <output folder>.
//
// [SECTION] samples and WAV writing
// [SECTION] instruments (bells, knocks, thuds, plucks, pads)
// [SECTION] the clips
// [SECTION] main

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "sound/sound_clips.hpp"

namespace {

// [SECTION] samples and WAV writing ----------------------------------------------------------------

constexpr int kRate = 22050;
constexpr double kTau = 6.283185307179586;

using Buffer = std::vector<float>;

Buffer silence(double seconds) { return Buffer(static_cast<size_t>(seconds * kRate), 0.0f); }

// A small fixed-seed generator so every build makes identical noise.
struct Noise {
    uint32_t s = 0x9E3779B9u;
    float next() {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return static_cast<float>(s) / 2147483648.0f - 1.0f;
    }
};

double note_hz(int midi) { return 440.0 * std::pow(2.0, (midi - 69) / 12.0); }

// Adds `fn(t)` for t in [0, seconds) at `start`; with `wrap` the tail continues from the beginning
// (for seamless loops).
void mix(Buffer& b, double start, double seconds, const std::function<float(double)>& fn, bool wrap = false) {
    auto first = static_cast<long>(start * kRate);
    auto count = static_cast<long>(seconds * kRate);
    auto n = static_cast<long>(b.size());
    for (long i = 0; i < count; ++i) {
        long at = first + i;
        if (wrap) at %= n;
        if (at < 0 || at >= n) continue;
        b[static_cast<size_t>(at)] += fn(static_cast<double>(i) / kRate);
    }
}

// Scales to a peak of `peak` and softens the first and last milliseconds against clicks.
void finish(Buffer& b, float peak, bool loop = false) {
    float m = 0;
    for (float v : b) m = std::max(m, std::fabs(v));
    if (m > 0)
        for (float& v : b) v *= peak / m;
    if (loop) return;
    size_t fade_in = std::min<size_t>(b.size(), kRate / 2000), fade_out = std::min<size_t>(b.size(), kRate / 100);
    for (size_t i = 0; i < fade_in; ++i) b[i] *= static_cast<float>(i) / static_cast<float>(fade_in);
    for (size_t i = 0; i < fade_out; ++i) b[b.size() - 1 - i] *= static_cast<float>(i) / static_cast<float>(fade_out);
}

bool write_wav(const std::filesystem::path& path, const Buffer& b) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    auto u32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) out.put(static_cast<char>((v >> (8 * i)) & 0xff)); };
    auto u16 = [&](uint16_t v) { out.put(static_cast<char>(v & 0xff)); out.put(static_cast<char>(v >> 8)); };
    auto data_bytes = static_cast<uint32_t>(b.size() * 2);
    out.write("RIFF", 4);
    u32(36 + data_bytes);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1);  // PCM
    u16(1);  // mono
    u32(kRate);
    u32(kRate * 2);
    u16(2);
    u16(16);
    out.write("data", 4);
    u32(data_bytes);
    for (float v : b) u16(static_cast<uint16_t>(static_cast<int16_t>(std::lround(std::clamp(v, -1.0f, 1.0f) * 32767.0f))));
    return static_cast<bool>(out);
}

// [SECTION] instruments ------------------------------------------------------------------------------

// A struck bell or chime: inharmonic partials that die away at different speeds.
std::function<float(double)> bell(double hz, double decay, float amp = 1.0f) {
    return [=](double t) {
        double e = std::exp(-t / decay);
        double v = std::sin(kTau * hz * t) + 0.45 * std::sin(kTau * hz * 2.0 * t) * std::exp(-t / (decay * 0.5)) +
                   0.22 * std::sin(kTau * hz * 3.01 * t) * std::exp(-t / (decay * 0.3)) +
                   0.1 * std::sin(kTau * hz * 4.2 * t) * std::exp(-t / (decay * 0.2));
        double attack = std::min(1.0, t * 2000.0);
        return static_cast<float>(amp * attack * e * v);
    };
}

// A hard knock: a noise click, a ringing body mode and a low thump.
std::function<float(double)> knock(double body_hz, double ring, float click, float thump, uint32_t seed) {
    auto noise = std::make_shared<Noise>(Noise{seed});
    auto prev = std::make_shared<float>(0.0f);
    return [=](double t) {
        float n = noise->next();
        float hp = n - *prev;  // a crude high-pass keeps the click crisp
        *prev = n;
        double v = click * hp * std::exp(-t / 0.0025) + 0.8 * std::sin(kTau * body_hz * t) * std::exp(-t / ring) +
                   thump * std::sin(kTau * 170.0 * t) * std::exp(-t / 0.03);
        return static_cast<float>(v);
    };
}

// A soft thud: a low sine that drops in pitch, with muffled noise.
std::function<float(double)> thud(double from_hz, double to_hz, double decay, float noise_amp, uint32_t seed) {
    auto noise = std::make_shared<Noise>(Noise{seed});
    auto lp = std::make_shared<float>(0.0f);
    auto phase = std::make_shared<double>(0.0);
    return [=](double t) {
        double hz = to_hz + (from_hz - to_hz) * std::exp(-t / 0.04);
        *phase += kTau * hz / kRate;
        *lp += 0.08f * (noise->next() - *lp);  // one-pole low-pass
        double v = std::sin(*phase) * std::exp(-t / decay) + noise_amp * *lp * std::exp(-t / (decay * 0.6)) * 4.0;
        return static_cast<float>(v);
    };
}

// A plucked string-like note (for bass and arpeggios).
std::function<float(double)> pluck(double hz, double decay, float amp) {
    return [=](double t) {
        double e = std::exp(-t / decay) * std::min(1.0, t * 400.0);
        double v = std::sin(kTau * hz * t) + 0.3 * std::sin(kTau * hz * 2 * t) * std::exp(-t / (decay * 0.4)) +
                   0.12 * std::sin(kTau * hz * 3 * t) * std::exp(-t / (decay * 0.25));
        return static_cast<float>(amp * e * v);
    };
}

// A warm pad chord tone: slow attack and release, a little detune.
std::function<float(double)> pad(double hz, double length, float amp) {
    return [=](double t) {
        double env = std::min(1.0, t / 0.4) * std::min(1.0, std::max(0.0, (length - t) / 0.5));
        double v = std::sin(kTau * hz * t) + std::sin(kTau * hz * 1.003 * t) + 0.25 * std::sin(kTau * hz * 2 * t);
        return static_cast<float>(amp * env * v * 0.5);
    };
}

// A brassy tone: a few odd and even harmonics, a quick swell.
std::function<float(double)> brass(double hz, double length, float amp) {
    return [=](double t) {
        double env = std::min(1.0, t / 0.03) * std::min(1.0, std::max(0.0, (length - t) / 0.15));
        double v = 0;
        for (int k = 1; k <= 6; ++k) v += std::sin(kTau * hz * k * t) / (k * 1.3);
        return static_cast<float>(amp * env * v);
    };
}

// Rising filtered noise (the "whoosh" of a pop-up).
std::function<float(double)> whoosh(double length, uint32_t seed) {
    auto noise = std::make_shared<Noise>(Noise{seed});
    auto lp = std::make_shared<float>(0.0f);
    return [=](double t) {
        double k = 0.02 + 0.3 * (t / length);
        *lp += static_cast<float>(k) * (noise->next() - *lp);
        double env = std::sin(3.14159 * std::min(1.0, t / length));
        return static_cast<float>(*lp * env * 1.5);
    };
}

// [SECTION] the clips ----------------------------------------------------------------------------------

Buffer cue_strike(float power) {
    Buffer b = silence(0.3);
    mix(b, 0, 0.3, knock(900 + 700 * power, 0.02 + 0.02 * power, 0.5f + power, 0.3f + 0.5f * power, 11));
    finish(b, 0.35f + 0.55f * power);
    return b;
}

Buffer ball_clack() {
    Buffer b = silence(0.22);
    mix(b, 0, 0.22, knock(3100, 0.018, 1.2f, 0.1f, 23));
    mix(b, 0, 0.22, bell(4650, 0.012, 0.35f));
    finish(b, 0.8f);
    return b;
}

Buffer cushion() {
    Buffer b = silence(0.3);
    mix(b, 0, 0.3, thud(240, 110, 0.07, 0.5f, 31));
    finish(b, 0.6f);
    return b;
}

Buffer cue_ball_pocketed() {
    Buffer b = silence(0.8);
    mix(b, 0, 0.4, thud(200, 70, 0.12, 0.6f, 41));
    mix(b, 0.12, 0.3, brass(note_hz(67), 0.25, 0.18f));  // a soft "uh-oh": G4 then D4
    mix(b, 0.36, 0.4, brass(note_hz(62), 0.38, 0.18f));
    finish(b, 0.75f);
    return b;
}

Buffer ball_pocketed() {
    Buffer b = silence(0.9);
    for (int i = 0; i < 4; ++i)  // the ball rattles in the jaws before it drops
        mix(b, 0.03 * i + 0.004 * i * i, 0.1, knock(2600 - 250 * i, 0.01, 0.6f - 0.12f * i, 0.0f, 50u + static_cast<uint32_t>(i)));
    mix(b, 0.16, 0.35, thud(180, 80, 0.1, 0.5f, 57));
    mix(b, 0.22, 0.65, bell(note_hz(88), 0.25, 0.5f));  // E6
    finish(b, 0.8f);
    return b;
}

Buffer arpeggio(std::vector<int> notes, double step, double decay, double length, float peak) {
    Buffer b = silence(length);
    for (size_t i = 0; i < notes.size(); ++i) mix(b, step * static_cast<double>(i), length, bell(note_hz(notes[i]), decay, 0.8f));
    finish(b, peak);
    return b;
}

Buffer amazing() {
    Buffer b = silence(1.3);
    int notes[] = {72, 76, 79, 84};
    for (int i = 0; i < 4; ++i) mix(b, 0.07 * i, 1.2, bell(note_hz(notes[i]), 0.3, 0.8f));
    for (int n : {72, 76, 79}) mix(b, 0.3, 0.95, pad(note_hz(n), 0.95, 0.25f));
    Noise rng{77};
    for (int i = 0; i < 6; ++i)  // sparkle on top
        mix(b, 0.35 + 0.1 * i, 0.4, bell(note_hz(96 + static_cast<int>((rng.next() + 1) * 3)), 0.08, 0.25f));
    finish(b, 0.8f);
    return b;
}

Buffer chime_chord() {
    Buffer b = silence(1.1);
    int notes[] = {79, 83, 86, 91};
    for (int i = 0; i < 4; ++i) mix(b, 0.03 * i, 1.05, bell(note_hz(notes[i]), 0.35, 0.7f));
    finish(b, 0.75f);
    return b;
}

Buffer excellent() {
    Buffer b = silence(1.7);
    mix(b, 0.0, 0.15, brass(note_hz(72), 0.13, 0.3f));
    mix(b, 0.16, 0.15, brass(note_hz(72), 0.13, 0.3f));
    mix(b, 0.32, 0.15, brass(note_hz(76), 0.13, 0.3f));
    for (int n : {72, 76, 79, 84}) mix(b, 0.5, 1.15, brass(note_hz(n), 1.1, 0.22f));
    for (int i = 0; i < 5; ++i) mix(b, 0.5 + 0.08 * i, 0.8, bell(note_hz(84 + 3 * i), 0.2, 0.2f));
    finish(b, 0.85f);
    return b;
}

Buffer click(double hz, double second_hz) {
    Buffer b = silence(second_hz > 0 ? 0.14 : 0.09);
    mix(b, 0, 0.08, knock(hz, 0.012, 0.4f, 0.0f, 91));
    if (second_hz > 0) mix(b, 0.045, 0.08, bell(second_hz, 0.02, 0.6f));
    finish(b, 0.6f);
    return b;
}

Buffer claim_open(int variant) {
    Buffer b = silence(1.0);
    mix(b, 0, 0.35, whoosh(0.35, 100u + static_cast<uint32_t>(variant)));
    if (variant == 1) {
        mix(b, 0.28, 0.7, bell(note_hz(88), 0.25, 0.7f));
    } else {
        mix(b, 0.26, 0.7, bell(note_hz(83), 0.22, 0.6f));
        mix(b, 0.36, 0.6, bell(note_hz(88), 0.22, 0.6f));
    }
    finish(b, 0.7f);
    return b;
}

Buffer coin(int first, int second, double gap, double length, float peak) {
    Buffer b = silence(length);
    mix(b, 0, gap + 0.02, bell(note_hz(first), 0.04, 0.7f));
    mix(b, gap, length - gap, bell(note_hz(second), 0.22, 0.9f));
    finish(b, peak);
    return b;
}

Buffer sparkle() {
    Buffer b = silence(1.1);
    Noise rng{133};
    const int scale[] = {84, 86, 88, 91, 93, 96, 98, 100};
    for (int i = 0; i < 12; ++i) {
        int n = scale[static_cast<int>((rng.next() + 1) * 3.99)];
        mix(b, 0.06 * i, 0.4, bell(note_hz(n), 0.1, 0.5f + 0.04f * static_cast<float>(i % 3)));
    }
    mix(b, 0, 0.8, bell(note_hz(88), 0.25, 0.9f));  // the coin itself under the sparkle
    finish(b, 0.7f);
    return b;
}

Buffer drum() {
    Buffer b = silence(0.5);
    mix(b, 0, 0.5, thud(160, 55, 0.16, 0.35f, 151));
    mix(b, 0, 0.05, knock(1200, 0.004, 0.3f, 0.0f, 152));
    finish(b, 0.85f);
    return b;
}

Buffer go() {
    Buffer b = silence(0.8);
    for (int n : {72, 76, 79, 84}) mix(b, 0, 0.7, brass(note_hz(n), 0.65, 0.25f));
    mix(b, 0, 0.3, whoosh(0.3, 161));
    mix(b, 0.02, 0.6, bell(note_hz(96), 0.15, 0.3f));
    finish(b, 0.85f);
    return b;
}

// 8 bars at 112 beats a minute (about 17 s): C, A minor, F, G, two bars each; pad, bass on the beat,
// a bell arpeggio in eighths. Tails wrap around so the clip loops without a seam.
Buffer background_loop() {
    const double beat = 60.0 / 112.0;
    const int bars = 8;
    Buffer b = silence(bars * 4 * beat);
    const std::vector<std::vector<int>> chords = {{60, 64, 67}, {57, 60, 64}, {53, 57, 60}, {55, 59, 62}};
    for (int bar = 0; bar < bars; ++bar) {
        const auto& ch = chords[static_cast<size_t>(bar / 2)];
        double t0 = bar * 4 * beat;
        if (bar % 2 == 0)
            for (int n : ch) mix(b, t0, 8 * beat, pad(note_hz(n), 8 * beat, 0.12f), true);
        for (int q = 0; q < 4; ++q) mix(b, t0 + q * beat, beat * 1.2, pluck(note_hz(ch[0] - 24), 0.25, q == 0 ? 0.5f : 0.35f), true);
        const int pattern[] = {0, 1, 2, 1, 0, 2, 1, 2};
        for (int e = 0; e < 8; ++e) {
            int n = ch[static_cast<size_t>(pattern[e])] + 12 + (e == 4 && bar % 2 ? 12 : 0);
            mix(b, t0 + e * beat / 2, 0.6, bell(note_hz(n), 0.18, e % 2 ? 0.14f : 0.2f), true);
        }
    }
    finish(b, 0.6f, true);
    return b;
}

using Clips = std::map<std::string_view, std::function<Buffer()>>;

Clips recipes() {
    namespace C = Velmora::ToolUtil::Clips;
    return {
        {C::kBgm, background_loop},
        {C::kCueSoft, [] { return cue_strike(0.2f); }},
        {C::kCueMedium, [] { return cue_strike(0.55f); }},
        {C::kCueHard, [] { return cue_strike(1.0f); }},
        {C::kBallBall, ball_clack},
        {C::kCushion, cushion},
        {C::kCueBallPocket, cue_ball_pocketed},
        {C::kBallPocket, ball_pocketed},
        {C::kCombo1, [] { return arpeggio({72, 76, 79}, 0.07, 0.2, 0.6, 0.75f); }},
        {C::kCombo2, [] { return arpeggio({74, 78, 81, 86}, 0.07, 0.22, 0.7, 0.75f); }},
        {C::kAmazing, amazing},
        {C::kCombo3, chime_chord},
        {C::kExcellent, excellent},
        {C::kButton, [] { return click(1800, 0); }},
        {C::kButton2, [] { return click(1400, 2100); }},
        {C::kClaimOpen1, [] { return claim_open(1); }},
        {C::kClaimOpen2, [] { return claim_open(2); }},
        {C::kGoldShow, [] { return coin(83, 88, 0.08, 0.75, 0.75f); }},
        {C::kSpecialCoin, sparkle},
        {C::kSmallCurrency, [] { return coin(88, 91, 0.05, 0.4, 0.6f); }},
        {C::kThud, drum},
        {C::kGo, go},
    };
}

}  // namespace

// [SECTION] main ----------------------------------------------------------------------------------------

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    std::filesystem::path out = argv[1];
    std::error_code ec;
    std::filesystem::create_directories(out, ec);
    if (ec) {
        std::fprintf(stderr, "synth_sounds: cannot create %s: %s\n", out.c_str(), ec.message().c_str());
        return 1;
    }
    Clips clips = recipes();
    for (auto name : Velmora::ToolUtil::Clips::kAll)
        if (!clips.count(name)) {
            std::fprintf(stderr, "synth_sounds: no recipe for clip '%.*s'\n", static_cast<int>(name.size()), name.data());
            return 1;
        }
    std::string stamp;
    for (const auto& [name, make] : clips) {
        auto path = out / (std::string(name) + ".wav");
        if (!write_wav(path, make())) {
            std::fprintf(stderr, "synth_sounds: cannot write %s\n", path.c_str());
            return 1;
        }
        stamp += std::string(name) + "\n";
    }
    std::ofstream(out / ".synth_sounds.stamp", std::ios::trunc) << stamp;
    return 0;
}
