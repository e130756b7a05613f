#include "platform/audio/clip_info.hpp"

#include <cstring>

namespace platform {

namespace {

uint32_t le32(std::string_view b, size_t at) {
    auto u = [&](size_t i) { return static_cast<uint32_t>(static_cast<unsigned char>(b[at + i])); };
    return u(0) | (u(1) << 8) | (u(2) << 16) | (u(3) << 24);
}
uint16_t le16(std::string_view b, size_t at) {
    auto u = [&](size_t i) { return static_cast<uint16_t>(static_cast<unsigned char>(b[at + i])); };
    return static_cast<uint16_t>(u(0) | (u(1) << 8));
}
uint64_t le64(std::string_view b, size_t at) { return le32(b, at) | (static_cast<uint64_t>(le32(b, at + 4)) << 32); }

std::nullopt_t fail(std::string* error, const char* why) {
    if (error) *error = why;
    return std::nullopt;
}

}  // namespace

std::optional<ClipInfo> probe_wav(std::string_view b, std::string* error) {
    if (b.size() < 12 || b.substr(0, 4) != "RIFF" || b.substr(8, 4) != "WAVE") return fail(error, "not a RIFF/WAVE file");
    size_t at = 12;
    bool have_fmt = false;
    uint16_t format = 0, channels = 0, align = 0;
    uint32_t rate = 0;
    while (at + 8 <= b.size()) {
        std::string_view id = b.substr(at, 4);
        uint64_t size = le32(b, at + 4);
        size_t body = at + 8;
        if (id == "fmt ") {
            if (size < 16 || body + 16 > b.size()) return fail(error, "fmt chunk is too short");
            format = le16(b, body);
            channels = le16(b, body + 2);
            rate = le32(b, body + 4);
            align = le16(b, body + 12);
            have_fmt = true;
        } else if (id == "data") {
            if (!have_fmt) return fail(error, "data chunk before the fmt chunk");
            if (format != 1 && format != 3 && format != 0xFFFE) return fail(error, "not PCM or float samples");
            if (channels == 0 || rate == 0 || align == 0) return fail(error, "zero channels, rate or block size");
            // A writer that never patched the size (streams) or a cut file: count what is there.
            uint64_t available = b.size() - body;
            if (size > available) size = available;
            ClipInfo info;
            info.rate = static_cast<int>(rate);
            info.channels = channels;
            info.seconds = static_cast<double>(size / align) / rate;
            return info;
        }
        at = body + size + (size & 1);  // chunks are padded to even sizes
    }
    return fail(error, have_fmt ? "no data chunk" : "no fmt chunk");
}

std::optional<ClipInfo> probe_ogg(std::string_view b, std::string* error) {
    if (b.size() < 28 || b.substr(0, 4) != "OggS") return fail(error, "not an Ogg file");
    size_t segments = static_cast<unsigned char>(b[26]);
    size_t packet = 27 + segments;
    if (packet + 16 > b.size() || b.substr(packet, 7) != std::string_view("\x01vorbis", 7))
        return fail(error, "not an Ogg Vorbis stream");
    int channels = static_cast<unsigned char>(b[packet + 11]);
    uint32_t rate = le32(b, packet + 12);
    if (channels == 0 || rate == 0) return fail(error, "zero channels or rate");
    size_t last = b.rfind("OggS");
    if (last == std::string_view::npos || last + 14 > b.size()) return fail(error, "no final page");
    uint64_t granule = le64(b, last + 6);
    if (granule == ~0ull) return fail(error, "the final page has no position");
    ClipInfo info;
    info.rate = static_cast<int>(rate);
    info.channels = channels;
    info.seconds = static_cast<double>(granule) / rate;
    return info;
}

std::optional<ClipInfo> probe_clip(std::string_view b, std::string* error) {
    if (b.substr(0, 4) == "OggS") return probe_ogg(b, error);
    return probe_wav(b, error);
}

}  // namespace platform
