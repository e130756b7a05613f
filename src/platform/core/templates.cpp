#include "platform/core/templates.hpp"

#include "platform/core/context.hpp"

namespace platform {

Behaviour* BehaviourRegistry::create(std::string_view type, Node& node) const {
    auto it = factories_.find(std::string(type));
    if (it == factories_.end()) {
        log_errorf("templates: unknown behaviour type '{}' on node '{}'", type, node.name());
        return nullptr;
    }
    return &it->second(node);
}

const nlohmann::ordered_json* Templates::lookup(std::string_view name) {
    std::string key(name);
    auto it = cache_.find(key);
    if (it != cache_.end()) return &it->second;
    auto doc = ctx_.resources().json("prefabs/" + key);
    if (!doc || !doc->is_object()) {
        log_errorf("templates: template '{}' is missing or not an object", name);
        return nullptr;
    }
    return &cache_.emplace(key, std::move(*doc)).first->second;
}

Node* Templates::instantiate(std::string_view name, Node* parent) {
    const auto* def = lookup(name);
    if (!def) return nullptr;
    Node* n = instantiate(*def, parent);
    if (n && !def->contains("name")) n->set_name(std::string(name));
    return n;
}

Node* Templates::instantiate(const nlohmann::ordered_json& def, Node* parent) {
    SceneTree& tree = ctx_.tree();
    Node& holder = parent ? *parent : tree.scene_root();
    ++tree.batch_depth_;
    Node* root = nullptr;
    try {
        root = build(def, holder, 0);
    } catch (const std::exception& e) {
        log_errorf("templates: malformed template: {}", e.what());
    }
    --tree.batch_depth_;
    if (root && tree.batch_depth_ == 0) root->refresh_hierarchy();
    return root;
}

namespace {
Vec3 vec3(const nlohmann::ordered_json& j, Vec3 fallback) {
    if (!j.is_array() || j.size() < 2) return fallback;
    return {j[0].get<float>(), j[1].get<float>(), j.size() > 2 ? j[2].get<float>() : fallback.z};
}
Vec2 vec2(const nlohmann::ordered_json& j, Vec2 fallback) {
    if (!j.is_array() || j.size() < 2) return fallback;
    return {j[0].get<float>(), j[1].get<float>()};
}
}  // namespace

Node* Templates::build(const nlohmann::ordered_json& def, Node& parent, int depth) {
    if (depth > 32) {
        log_error("templates: nesting deeper than 32 (a template that includes itself?)");
        return nullptr;
    }
    if (!def.is_object()) {
        log_error("templates: a node definition must be an object");
        return nullptr;
    }
    Node* node = nullptr;
    if (auto t = def.find("template"); t != def.end() && t->is_string()) {
        const auto* base = lookup(t->get<std::string>());
        if (!base) return nullptr;
        node = build(*base, parent, depth + 1);
        if (!node) return nullptr;
    } else {
        node = &parent.create_child(def.value("name", std::string("Node")));
    }
    if (def.contains("name")) node->set_name(def["name"].get<std::string>());
    if (def.contains("tag")) node->set_tag(def["tag"].get<std::string>());
    if (def.contains("layer")) node->set_layer(def["layer"].get<int>());
    if (def.contains("position")) node->set_local_position(vec3(def["position"], {}));
    if (def.contains("rotation")) node->set_local_euler(vec3(def["rotation"], {}));
    if (def.contains("scale")) node->set_local_scale(vec3(def["scale"], {1, 1, 1}));
    if (def.contains("size")) node->set_size(vec2(def["size"], node->size()));
    if (def.contains("pivot")) node->set_pivot(vec2(def["pivot"], node->pivot()));
    if (auto b = def.find("behaviours"); b != def.end() && b->is_array()) {
        for (const auto& bd : *b) {
            Behaviour* beh = ctx_.behaviours().create(bd.value("type", std::string()), *node);
            if (!beh) continue;
            if (auto v = bd.find("values"); v != bd.end()) beh->configure(*v);
            if (bd.contains("enabled")) beh->enabled_ = bd["enabled"].get<bool>();
        }
    }
    if (auto c = def.find("children"); c != def.end() && c->is_array())
        for (const auto& cd : *c) build(cd, *node, depth + 1);
    if (def.contains("active")) node->active_ = def["active"].get<bool>();
    return node;
}

}  // namespace platform
