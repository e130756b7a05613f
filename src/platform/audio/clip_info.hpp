#pragma once
// Reading the length and format of a sound file from its bytes, without decoding it: the audio
// device needs clip lengths also when it runs without a sound device (so that "is playing" follows
// the clock the same way in tests, in automation and on a desktop). WAV (PCM or float) and Ogg
// Vorbis. Depends on nothing; never throws.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

/// What the header of a sound file says.
struct ClipInfo {
    double seconds = 0;  ///< playing time
    int rate = 0;        ///< samples per second
    int channels = 0;    ///< 1 mono, 2 stereo, …
};

/// The format of a RIFF/WAVE file; nothing (with `error` set) when the bytes are not a usable WAV.
std::optional<ClipInfo> probe_wav(std::string_view bytes, std::string* error);
/// The format of an Ogg Vorbis file from its first and last pages; nothing (with `error`) otherwise.
std::optional<ClipInfo> probe_ogg(std::string_view bytes, std::string* error);
/// Either of the two, chosen by the file's first bytes.
std::optional<ClipInfo> probe_clip(std::string_view bytes, std::string* error);

}  // namespace platform
