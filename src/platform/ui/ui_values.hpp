#pragma once
// Reading template values of UI behaviours: a wrong type or a malformed colour is logged with the
// behaviour and key, and the field keeps its default. Colours are "#RRGGBB", "#RRGGBBAA", a few
// names ("white", "red", ...) or [r, g, b(, a)] with channels 0…1.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/core/math.hpp"

namespace platform::ui_values {

using Json = nlohmann::ordered_json;

/// A colour from "#RRGGBB", "#RRGGBBAA", "#RGB" or a name; nothing when malformed.
std::optional<Color> parse_color(std::string_view text);

/// Reads `values[key]` into `out` when present and of the right kind; logs otherwise.
void read(const Json& values, const char* key, float& out, std::string_view who);
void read(const Json& values, const char* key, int& out, std::string_view who);
void read(const Json& values, const char* key, bool& out, std::string_view who);
void read(const Json& values, const char* key, std::string& out, std::string_view who);
void read(const Json& values, const char* key, Color& out, std::string_view who);
void read(const Json& values, const char* key, Vec2& out, std::string_view who);
void read(const Json& values, const char* key, Vec3& out, std::string_view who);
void read(const Json& values, const char* key, std::vector<std::string>& out, std::string_view who);

/// Reads an enumeration given by name: `names[i]` stands for value i. Logs unknown names.
template <class E, size_t N>
void read_enum(const Json& values, const char* key, E& out, const char* const (&names)[N], std::string_view who);

/// Logs a malformed value (shared by the readers).
void complain(std::string_view who, const char* key, std::string_view what);

template <class E, size_t N>
void read_enum(const Json& values, const char* key, E& out, const char* const (&names)[N], std::string_view who) {
    if (!values.is_object()) return;
    auto it = values.find(key);
    if (it == values.end()) return;
    if (it->is_string()) {
        for (size_t i = 0; i < N; ++i)
            if (it->template get<std::string>() == names[i]) {
                out = static_cast<E>(i);
                return;
            }
    } else if (it->is_number_integer()) {
        auto v = it->template get<int64_t>();
        if (v >= 0 && static_cast<size_t>(v) < N) {
            out = static_cast<E>(v);
            return;
        }
    }
    complain(who, key, "an unknown choice");
}

}  // namespace platform::ui_values
