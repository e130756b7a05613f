#pragma once
// Boxed values: the loosely typed payload elements of the message center and the event dispatcher.
// A reader knows the expected type from the message table; a read of the wrong type is logged and
// answers the reader's fallback, so a sender's mistake never becomes undefined behaviour.

#include <concepts>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <variant>

#include "platform/log/log.hpp"

namespace Velmora::ToolUtil {

/// What a boxed value holds.
enum class BoxedType { Null, Bool, Int, Int64, Float, Double, String };

/// Name of a boxed type for log lines ("null", "bool", "int", "int64", "float", "double", "string").
const char* BoxedTypeName(BoxedType t);

/// One boxed value: null, bool, int, 64-bit int, float, double or string.
class Boxed {
public:
    using Variant = std::variant<std::monostate, bool, int, int64_t, float, double, std::string>;

    /// The null value.
    Boxed() = default;
    /// The null value.
    Boxed(std::nullptr_t) {}  // NOLINT: implicit so that payload lists read naturally
    /// A bool.
    Boxed(bool v) : v_(v) {}  // NOLINT
    /// An integer: 32 bits when it fits the type, else 64 bits.
    template <std::integral I>
        requires(!std::same_as<I, bool>)
    Boxed(I v) : v_(make_int(v)) {}  // NOLINT

    /// A float.
    Boxed(float v) : v_(v) {}  // NOLINT
    /// A double.
    Boxed(double v) : v_(v) {}  // NOLINT
    /// A string (a null C string gives the null value, not an empty string).
    Boxed(const char* v) {  // NOLINT: must exist, or a literal would silently become a bool
        if (v) v_ = std::string(v);
    }
    /// A string.
    Boxed(std::string v) : v_(std::move(v)) {}  // NOLINT
    /// A string.
    Boxed(std::string_view v) : v_(std::string(v)) {}  // NOLINT

    /// The type held.
    BoxedType type() const { return static_cast<BoxedType>(v_.index()); }
    /// Whether this is the null value.
    bool is_null() const { return type() == BoxedType::Null; }
    /// The variant an integer of type I is kept in (constructed in place: GCC 12 warns about the
    /// default-then-assign form in sanitizer builds).
    template <std::integral I>
    static Variant make_int(I v) {
        if constexpr (std::is_signed_v<I> ? sizeof(I) <= sizeof(int) : sizeof(I) < sizeof(int)) {
            return Variant(std::in_place_type<int>, static_cast<int>(v));
        } else {
            if constexpr (std::is_unsigned_v<I> && sizeof(I) >= sizeof(int64_t))
                VM_ASSERT(v <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max()),
                          "Boxed: unsigned value above the 64-bit signed range");
            return Variant(std::in_place_type<int64_t>, static_cast<int64_t>(v));
        }
    }
    /// The raw variant.
    const Variant& variant() const { return v_; }

    /// A bool; `fallback` (logged) for any other type.
    bool as_bool(bool fallback = false) const;
    /// An int; a 64-bit value in range also reads; `fallback` (logged) otherwise.
    int as_int(int fallback = 0) const;
    /// A 64-bit int (an int also reads); `fallback` (logged) otherwise.
    int64_t as_int64(int64_t fallback = 0) const;
    /// A float from any number (doubles are narrowed); `fallback` (logged) otherwise.
    float as_float(float fallback = 0.0f) const;
    /// A double from any number; `fallback` (logged) otherwise.
    double as_double(double fallback = 0.0) const;
    /// The string; `fallback` (logged) for any other type.
    std::string as_string(std::string_view fallback = {}) const;

    /// Text form for log lines: "null", "true", "12", "0.5", or the string itself.
    std::string ToString() const;

    friend bool operator==(const Boxed&, const Boxed&) = default;

private:
    void wrong_type(BoxedType wanted) const;
    Variant v_;
};

}  // namespace Velmora::ToolUtil
