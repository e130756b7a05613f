#pragma once
// Templates (prefabs and scene descriptions) are JSON data under assets/prefabs/. A template names a
// node, its transform, tag, layer, behaviours with their template values, and its children (each may
// itself name another template with "template"). Behaviour types are looked up in the registry by
// name. Every node and behaviour of an instance exists, with its values, before any awake runs; then
// awake and on_enable run parent before children.
//
//   {"name": "Ball", "active": true, "tag": "ball", "layer": 8, "position": [0, 0, 0],
//    "rotation": [0, 0, 90], "scale": [1, 1, 1], "size": [100, 40], "pivot": [0.5, 0.5],
//    "behaviours": [{"type": "OV_Ball", "values": {"radius": 0.42}}],
//    "children": [{"name": "Shadow"}, {"template": "Glow", "name": "Glow2"}]}

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "platform/core/node.hpp"

namespace platform {

class AppContext;

/// Maps behaviour type names used in templates to factories.
class BehaviourRegistry {
public:
    using Factory = std::function<Behaviour&(Node&)>;
    /// Registers a factory under `type` (a second registration of the same name replaces the first).
    void add(std::string type, Factory factory) { factories_[std::move(type)] = std::move(factory); }
    /// Registers T under `type`.
    template <class T>
    void add(std::string type) {
        add(std::move(type), [](Node& n) -> Behaviour& { return n.add<T>(); });
    }
    /// Whether `type` is registered.
    bool has(std::string_view type) const { return factories_.find(std::string(type)) != factories_.end(); }
    /// Creates a behaviour of `type` on `node`; nullptr (logged) when the type is unknown.
    Behaviour* create(std::string_view type, Node& node) const;

private:
    std::map<std::string, Factory> factories_;
};

/// Instantiates templates into the scene tree.
class Templates {
public:
    explicit Templates(AppContext& ctx) : ctx_(ctx) {}
    /// Instantiates "prefabs/<name>.json" under `parent` (nullptr: a top-level object of the current
    /// scene). Returns the new node, or nullptr (logged) when the template is missing or malformed.
    Node* instantiate(std::string_view name, Node* parent = nullptr);
    /// Instantiates a template given as JSON.
    Node* instantiate(const nlohmann::ordered_json& def, Node* parent = nullptr);

private:
    Node* build(const nlohmann::ordered_json& def, Node& parent, int depth);
    const nlohmann::ordered_json* lookup(std::string_view name);

    AppContext& ctx_;
    std::unordered_map<std::string, nlohmann::ordered_json> cache_;
};

}  // namespace platform
