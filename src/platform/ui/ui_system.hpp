#pragma once
// The UI toolkit's service: it registers the UI behaviours for templates, answers the pointer's hit
// tests and paints every graphic. All state lives in nodes and behaviours; this service only walks
// the tree (each time it is asked, so it never holds stale pointers) and draws.
//
// Order: graphics outside any canvas (world space, seen by the world camera) paint first, farthest
// z first; then root canvases by sort order, then tree order; inside a canvas, parents before
// children and earlier siblings before later ones. Hit tests walk the same list backwards, so later
// siblings and deeper canvases are in front, and the first raycast target under the point wins.
//
// Depends on core, input (the raycaster hook) and render (the painter, fonts, pictures, camera).
// Never changes a node while painting, except for layout groups placing their children.

#include <optional>
#include <vector>

#include "platform/core/connection.hpp"
#include "platform/core/math.hpp"
#include "platform/ui/ui_geometry.hpp"

namespace platform {

class AppContext;
class BehaviourRegistry;
class Canvas;
class Graphic;
class Node;
class Painter;

/// Registers every UI behaviour under its class name ("Canvas", "Text", "Image", ...).
void register_ui_behaviours(BehaviourRegistry& registry);
/// Installs the UI toolkit in a context: behaviours for templates, hit tests, painting.
void install_ui(AppContext& ctx);

/// Hit testing and painting of interface elements.
class UiSystem {
public:
    explicit UiSystem(AppContext& ctx);
    UiSystem(const UiSystem&) = delete;
    UiSystem& operator=(const UiSystem&) = delete;

    /// The node of the front-most raycast target under a screen point (pixels, origin top-left).
    Node* raycast(Vec2 screen);
    /// Every raycast target's node under the point, front to back.
    std::vector<Node*> raycast_all(Vec2 screen);
    /// The front-most raycast target under the point among `canvas` and canvases nested in it.
    Node* raycast_in(const Canvas& canvas, Vec2 screen);
    /// Whether any canvas has a raycast target under the point.
    bool over_ui(Vec2 screen) { return raycast(screen) != nullptr; }

    /// The map from a node's local units (y up) to screen pixels (y down).
    Affine2 to_screen(const Node& n) const;
    /// A screen point in a node's local units; nothing when the node's scale is 0.
    std::optional<Vec2> screen_to_local(const Node& n, Vec2 screen) const;
    /// The screen point of the centre of a node's rectangle.
    Vec2 screen_center(const Node& n) const;

    /// Paints every graphic (the display calls this through its layer).
    void paint(Painter& painter);
    /// Rebuilds the paint and hit lists from the tree (also runs layout groups); returns the count
    /// of graphics. Benchmarks and tests call it to measure or inspect a frame without painting.
    size_t collect();

private:
    struct Root {
        const Canvas* canvas = nullptr;  // nullptr: world space
        int sort = 0;
        int seq = 0;
        Affine2 world_to_screen;
    };
    struct Item {
        const Graphic* graphic;
        Affine2 to_screen;
        float alpha;
        bool hittable;
        int root;
        float z;
    };
    void visit(Node& n, const Affine2& parent_world, int root, float alpha, bool blocks);
    Affine2 root_world_to_screen(const Node& n, const Canvas** canvas_out) const;

    AppContext& ctx_;
    Connection raycaster_, layer_;
    std::vector<Root> roots_;
    std::vector<Item> items_;
    std::vector<size_t> order_;  // indices into items_, back to front
};

}  // namespace platform
