#include "platform/ui/ui_values.hpp"

#include <cctype>

#include "platform/log/log.hpp"

namespace platform::ui_values {

namespace {
int hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
}  // namespace

void complain(std::string_view who, const char* key, std::string_view what) {
    log_warnf("ui: {} value '{}' is {}; keeping the default", who, key, what);
}

std::optional<Color> parse_color(std::string_view t) {
    if (t.size() >= 2 && (t.front() == '"' || t.front() == '\'') && t.back() == t.front()) t = t.substr(1, t.size() - 2);
    if (!t.empty() && t[0] == '#') {
        std::string_view h = t.substr(1);
        for (char c : h)
            if (hex(c) < 0) return std::nullopt;
        auto byte = [&](size_t i) { return static_cast<float>(hex(h[i]) * 16 + hex(h[i + 1])) / 255.0f; };
        if (h.size() == 6) return Color{byte(0), byte(2), byte(4), 1.0f};
        if (h.size() == 8) return Color{byte(0), byte(2), byte(4), byte(6)};
        if (h.size() == 3)
            return Color{hex(h[0]) * 17 / 255.0f, hex(h[1]) * 17 / 255.0f, hex(h[2]) * 17 / 255.0f, 1.0f};
        return std::nullopt;
    }
    struct Named {
        const char* name;
        Color c;
    };
    static const Named names[] = {
        {"white", {1, 1, 1, 1}},      {"black", {0, 0, 0, 1}},       {"red", {1, 0, 0, 1}},
        {"green", {0, 0.5f, 0, 1}},   {"lime", {0, 1, 0, 1}},        {"blue", {0, 0, 1, 1}},
        {"yellow", {1, 1, 0, 1}},     {"cyan", {0, 1, 1, 1}},        {"magenta", {1, 0, 1, 1}},
        {"orange", {1, 0.647f, 0, 1}}, {"grey", {0.5f, 0.5f, 0.5f, 1}}, {"gray", {0.5f, 0.5f, 0.5f, 1}},
        {"clear", {0, 0, 0, 0}},
    };
    for (const auto& n : names) {
        std::string_view nn = n.name;
        if (nn.size() == t.size() && std::equal(nn.begin(), nn.end(), t.begin(), [](char a, char b) {
                return a == std::tolower(static_cast<unsigned char>(b));
            }))
            return n.c;
    }
    return std::nullopt;
}

#define VM_FIND_OR_RETURN                           \
    if (!values.is_object()) return;                \
    auto it = values.find(key);                     \
    if (it == values.end() || it->is_null()) return;

void read(const Json& values, const char* key, float& out, std::string_view who) {
    VM_FIND_OR_RETURN
    if (it->is_number()) out = it->get<float>();
    else complain(who, key, "not a number");
}

void read(const Json& values, const char* key, int& out, std::string_view who) {
    VM_FIND_OR_RETURN
    if (it->is_number_integer()) out = it->get<int>();
    else if (it->is_number()) out = static_cast<int>(it->get<double>());
    else complain(who, key, "not a number");
}

void read(const Json& values, const char* key, bool& out, std::string_view who) {
    VM_FIND_OR_RETURN
    if (it->is_boolean()) out = it->get<bool>();
    else complain(who, key, "not a boolean");
}

void read(const Json& values, const char* key, std::string& out, std::string_view who) {
    VM_FIND_OR_RETURN
    if (it->is_string()) out = it->get<std::string>();
    else complain(who, key, "not a string");
}

void read(const Json& values, const char* key, Color& out, std::string_view who) {
    VM_FIND_OR_RETURN
    if (it->is_string()) {
        if (auto c = parse_color(it->get<std::string>())) out = *c;
        else complain(who, key, "not a colour");
        return;
    }
    if (it->is_array() && (it->size() == 3 || it->size() == 4)) {
        for (auto& v : *it)
            if (!v.is_number()) return complain(who, key, "not a colour");
        out = {(*it)[0].get<float>(), (*it)[1].get<float>(), (*it)[2].get<float>(), it->size() == 4 ? (*it)[3].get<float>() : 1.0f};
        return;
    }
    complain(who, key, "not a colour");
}

void read(const Json& values, const char* key, Vec2& out, std::string_view who) {
    VM_FIND_OR_RETURN
    if (it->is_array() && it->size() == 2 && (*it)[0].is_number() && (*it)[1].is_number()) {
        out = {(*it)[0].get<float>(), (*it)[1].get<float>()};
        return;
    }
    complain(who, key, "not a pair of numbers");
}

void read(const Json& values, const char* key, Vec3& out, std::string_view who) {
    VM_FIND_OR_RETURN
    if (it->is_array() && (it->size() == 2 || it->size() == 3)) {
        for (auto& v : *it)
            if (!v.is_number()) return complain(who, key, "not a vector");
        out = {(*it)[0].get<float>(), (*it)[1].get<float>(), it->size() == 3 ? (*it)[2].get<float>() : 0.0f};
        return;
    }
    complain(who, key, "not a vector");
}

void read(const Json& values, const char* key, std::vector<std::string>& out, std::string_view who) {
    VM_FIND_OR_RETURN
    if (!it->is_array()) return complain(who, key, "not a list of strings");
    std::vector<std::string> v;
    for (auto& e : *it) {
        if (!e.is_string()) return complain(who, key, "not a list of strings");
        v.push_back(e.get<std::string>());
    }
    out = std::move(v);
}

#undef VM_FIND_OR_RETURN

}  // namespace platform::ui_values
