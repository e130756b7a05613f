#pragma once
// The payload record of the message center: an optional key and an optional list of boxed values.
// Listeners read positions whose types the message table fixes; the positional readers log and
// fall back on a missing position or a wrong type.

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "foundation/boxed.hpp"

namespace Velmora::ToolUtil {

/// Payload of one message. Created by the sender; listeners get it for the duration of the post.
class MessageEntity {
public:
    /// Carried unchanged; every sender in the game passes none.
    std::optional<std::string> Key;
    /// The payload; stays empty (null) when the entity is built from an empty list.
    std::optional<std::vector<Boxed>> Value;

    /// From a key and an argument list; an empty list leaves `Value` null.
    MessageEntity(std::optional<std::string> key, std::vector<Boxed> args);
    /// Shorthand for a keyless entity: `MessageEntity::Of(true)`, `MessageEntity::Of("PayPal", "HitPP", false)`.
    template <class... A>
    static MessageEntity Of(A&&... args) {
        return MessageEntity(std::nullopt, std::vector<Boxed>{Boxed(std::forward<A>(args))...});
    }

    /// An entity from a JSON payload list of ints, numbers, strings and booleans (the automation
    /// driver's `post`). A null payload gives no entity and no error; anything else that is not such
    /// a list gives no entity and sets `error`.
    static std::optional<MessageEntity> FromJson(const nlohmann::ordered_json& payload, std::string* error);

    /// Number of payload values (0 when `Value` is null).
    size_t Count() const { return Value ? Value->size() : 0; }
    /// The value at `i`; the null value (logged) when there is no such position.
    const Boxed& At(size_t i) const;
    /// Positional typed readers: the value at `i` as that type, `fallback` (logged) when missing or mistyped.
    bool BoolAt(size_t i, bool fallback = false) const;
    int IntAt(size_t i, int fallback = 0) const;
    int64_t Int64At(size_t i, int64_t fallback = 0) const;
    float FloatAt(size_t i, float fallback = 0.0f) const;
    double DoubleAt(size_t i, double fallback = 0.0) const;
    std::string StringAt(size_t i, std::string_view fallback = {}) const;

private:
    bool has(size_t i) const;
};

}  // namespace Velmora::ToolUtil
