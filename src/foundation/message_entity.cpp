#include "foundation/message_entity.hpp"

#include <fmt/format.h>

namespace Velmora::ToolUtil {

namespace {
const Boxed kNull;
}

MessageEntity::MessageEntity(std::optional<std::string> key, std::vector<Boxed> args) : Key(std::move(key)) {
    if (!args.empty()) Value = std::move(args);
}

std::optional<MessageEntity> MessageEntity::FromJson(const nlohmann::ordered_json& payload, std::string* error) {
    auto fail = [&](std::string what) -> std::optional<MessageEntity> {
        if (error) *error = std::move(what);
        return std::nullopt;
    };
    if (error) error->clear();
    if (payload.is_null()) return std::nullopt;
    if (!payload.is_array()) return fail("payload must be an array or null");
    std::vector<Boxed> values;
    for (size_t i = 0; i < payload.size(); ++i) {
        const auto& v = payload[i];
        if (v.is_boolean()) {
            values.emplace_back(v.get<bool>());
        } else if (v.is_number_unsigned()) {
            uint64_t u = v.get<uint64_t>();
            if (u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
                return fail(fmt::format("payload[{}] is out of the 64-bit range", i));
            values.emplace_back(static_cast<int64_t>(u));
        } else if (v.is_number_integer()) {
            values.emplace_back(v.get<int64_t>());
        } else if (v.is_number_float()) {
            values.emplace_back(v.get<double>());
        } else if (v.is_string()) {
            values.emplace_back(v.get<std::string>());
        } else {
            return fail(fmt::format("payload[{}] must be an int, number, string or boolean", i));
        }
        // Integers that fit are ints, as the game's senders box them.
        if (values.back().type() == BoxedType::Int64) {
            int64_t x = values.back().as_int64();
            if (x >= std::numeric_limits<int>::min() && x <= std::numeric_limits<int>::max())
                values.back() = Boxed(static_cast<int>(x));
        }
    }
    return MessageEntity(std::nullopt, std::move(values));
}

bool MessageEntity::has(size_t i) const {
    if (i < Count()) return true;
    platform::log_warnf("MessageEntity: no payload value at position {} (it has {})", i, Count());
    return false;
}

const Boxed& MessageEntity::At(size_t i) const { return has(i) ? (*Value)[i] : kNull; }

bool MessageEntity::BoolAt(size_t i, bool fallback) const { return has(i) ? (*Value)[i].as_bool(fallback) : fallback; }
int MessageEntity::IntAt(size_t i, int fallback) const { return has(i) ? (*Value)[i].as_int(fallback) : fallback; }
int64_t MessageEntity::Int64At(size_t i, int64_t fallback) const {
    return has(i) ? (*Value)[i].as_int64(fallback) : fallback;
}
float MessageEntity::FloatAt(size_t i, float fallback) const {
    return has(i) ? (*Value)[i].as_float(fallback) : fallback;
}
double MessageEntity::DoubleAt(size_t i, double fallback) const {
    return has(i) ? (*Value)[i].as_double(fallback) : fallback;
}
std::string MessageEntity::StringAt(size_t i, std::string_view fallback) const {
    return has(i) ? (*Value)[i].as_string(fallback) : std::string(fallback);
}

}  // namespace Velmora::ToolUtil
