/*
 * Reads a loosely typed value back as the type the caller asks for, and turns it into text for
 * logs. Each reader tests which alternative the variant holds and converts only where the target
 * can take the number. When nothing matches, it reports through one shared warning and returns the
 * caller's fallback, so a mismatch never throws.
 */
#include "foundation/boxed.hpp"

#include <fmt/format.h>

namespace Velmora::ToolUtil {

const char* BoxedTypeName(BoxedType t) {
    switch (t) {
        case BoxedType::Null: return "null";
        case BoxedType::Bool: return "bool";
        case BoxedType::Int: return "int";
        case BoxedType::Int64: return "int64";
        case BoxedType::Float: return "float";
        case BoxedType::Double: return "double";
        case BoxedType::String: return "string";
    }
    // Reached only when the value is none of the listed enumerators.
    return "?";
}

void Boxed::wrong_type(BoxedType wanted) const {
    platform::log_warnf("Boxed: read as {} but holds {} ({}); using the fallback", BoxedTypeName(wanted),
                        BoxedTypeName(type()), ToString());
}

// Numbers do not convert: an int 1 gives the fallback, not true.
bool Boxed::as_bool(bool fallback) const {
    if (auto p = std::get_if<bool>(&v_)) return *p;
    wrong_type(BoxedType::Bool);
    return fallback;
}

int Boxed::as_int(int fallback) const {
    if (auto p = std::get_if<int>(&v_)) return *p;
    // A 64-bit value outside the int range is not truncated: 3000000000 falls through to the
    // warning and the fallback.
    if (auto p = std::get_if<int64_t>(&v_))
        if (*p >= std::numeric_limits<int>::min() && *p <= std::numeric_limits<int>::max()) return static_cast<int>(*p);
    wrong_type(BoxedType::Int);
    return fallback;
}

int64_t Boxed::as_int64(int64_t fallback) const {
    if (auto p = std::get_if<int64_t>(&v_)) return *p;
    if (auto p = std::get_if<int>(&v_)) return *p;
    wrong_type(BoxedType::Int64);
    return fallback;
}

double Boxed::as_double(double fallback) const {
    switch (type()) {
        case BoxedType::Double: return std::get<double>(v_);
        case BoxedType::Float: return std::get<float>(v_);
        case BoxedType::Int: return std::get<int>(v_);
        // Above 2^53 in magnitude a double cannot hold every integer, so large values may be
        // rounded.
        case BoxedType::Int64: return static_cast<double>(std::get<int64_t>(v_));
        default: wrong_type(BoxedType::Double); return fallback;
    }
}

float Boxed::as_float(float fallback) const {
    switch (type()) {
        case BoxedType::Double:
        case BoxedType::Float:
        case BoxedType::Int:
        // The cases above admit only numbers, so as_double cannot reach its own fallback here, and
        // a mismatch logs one warning that names float.
        case BoxedType::Int64: return static_cast<float>(as_double());
        default: wrong_type(BoxedType::Float); return fallback;
    }
}

std::string Boxed::as_string(std::string_view fallback) const {
    if (auto p = std::get_if<std::string>(&v_)) return *p;
    wrong_type(BoxedType::String);
    return std::string(fallback);
}

std::string Boxed::ToString() const {
    switch (type()) {
        case BoxedType::Null: return "null";
        case BoxedType::Bool: return std::get<bool>(v_) ? "true" : "false";
        case BoxedType::Int: return fmt::format("{}", std::get<int>(v_));
        case BoxedType::Int64: return fmt::format("{}", std::get<int64_t>(v_));
        case BoxedType::Float: return fmt::format("{}", std::get<float>(v_));
        case BoxedType::Double: return fmt::format("{}", std::get<double>(v_));
        case BoxedType::String: return std::get<std::string>(v_);
    }
    return {};
}

}  // namespace Velmora::ToolUtil
