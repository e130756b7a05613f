#include "redeem/rdm_store.hpp"

#include "platform/core/context.hpp"
#include "platform/store/store.hpp"
#include "redeem/rdm_base.hpp"

namespace RdmNS {

namespace {

platform::Store& store() { return platform::AppContext::current().service<platform::Store>(); }

std::string full(std::string_view name) {
    std::string k(RdmStore::keyPrefix);
    k.append(name);
    return k;
}

// Whether the registry holds exactly `entry` ("KEY#n") as one of its comma-separated entries. A
// plain substring test would take "RDM_a#1" for present inside "RDM_XRDM_a#1".
bool registry_has(std::string_view registry, std::string_view entry) {
    while (!registry.empty()) {
        const size_t comma = registry.find(',');
        if (registry.substr(0, comma) == entry) return true;
        if (comma == std::string_view::npos) break;
        registry.remove_prefix(comma + 1);
    }
    return false;
}

}  // namespace

void RdmStore::Register(const std::string& fullKey, TypeCode code) {
    RdmBase::Log("add key " + fullKey);
    const std::string entry = fullKey + "#" + std::to_string(static_cast<int>(code));
    std::string registry = store().get_string(ALL_KEYS);
    if (registry_has(registry, entry)) return;
    registry += entry + ",";
    store().set_string(ALL_KEYS, registry);
    RdmBase::Log("save " + std::string(ALL_KEYS) + " " + registry);
}

std::string RdmStore::GetString(std::string_view name, std::string_view def) { return store().get_string(full(name), def); }

void RdmStore::SetString(std::string_view name, std::string_view value) {
    const std::string key = full(name);
    store().set_string(key, value);
    Register(key, kString);
}

int RdmStore::GetInt(std::string_view name, int def) { return store().get_int(full(name), def); }

void RdmStore::SetInt(std::string_view name, int value) {
    const std::string key = full(name);
    store().set_int(key, value);
    Register(key, kInt);
}

int RdmStore::AddInt(std::string_view name, int delta) {
    const int v = GetInt(name, 0) + delta;
    SetInt(name, v);
    return v;
}

float RdmStore::GetFloat(std::string_view name, float def) { return store().get_float(full(name), def); }

void RdmStore::SetFloat(std::string_view name, float value) {
    const std::string key = full(name);
    store().set_float(key, value);
    Register(key, kFloat);
}

double RdmStore::GetDouble(std::string_view name, double def) {
    const std::string text = store().get_string(full(name));
    if (text.empty()) return def;
    auto v = RdmBase::ParseDouble(text);
    if (!v) {
        platform::log_warnf("rdm:the stored value of {} is not a number: \"{}\"; reading {}", full(name), text,
                            RdmBase::DoubleToStirng(def));
        return def;
    }
    return *v;
}

void RdmStore::SetDouble(std::string_view name, double value) {
    const std::string key = full(name);
    store().set_string(key, RdmBase::DoubleToStirng(value));
    Register(key, kDouble);
}

double RdmStore::AddDouble(std::string_view name, double delta) {
    const double v = GetDouble(name, 0) + delta;
    SetDouble(name, v);
    return v;
}

void RdmStore::Save() { store().save(); }

RdmAchievements RdmStore::GetAll() {
    RdmAchievements out;
    const std::string registry = store().get_string(ALL_KEYS);
    std::string_view rest = registry;
    while (!rest.empty()) {
        const size_t comma = rest.find(',');
        const std::string_view entry = rest.substr(0, comma);
        rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
        if (entry.empty()) continue;
        RdmBase::Log("add key " + std::string(entry));
        const size_t hash = entry.rfind('#');
        if (hash == std::string_view::npos) {
            platform::log_warnf("rdm:registry entry \"{}\" has no type code; skipped", entry);
            continue;
        }
        const std::string key(entry.substr(0, hash));
        const auto code = RdmBase::ParseInt(entry.substr(hash + 1));
        std::string value;
        switch (code.value_or(0)) {
            case kInt: value = std::to_string(store().get_int(key, 0)); break;
            case kString: value = store().get_string(key, ""); break;
            case kFloat: value = RdmBase::FloatToStirng(store().get_float(key, 0.0f)); break;
            case kDouble: value = store().get_string(key, "0"); break;
            default:
                platform::log_warnf("rdm:registry entry \"{}\" has an unknown type code; skipped", entry);
                continue;
        }
        bool replaced = false;
        for (auto& [k, v] : out) {
            if (k == key) {
                v = value;
                replaced = true;
                break;
            }
        }
        if (!replaced) out.emplace_back(key, std::move(value));
    }
    return out;
}

}  // namespace RdmNS
