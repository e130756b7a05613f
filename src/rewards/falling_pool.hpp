#pragma once
// FallingPool: the pool both rains draw their pieces from. Slots are made when the pool is empty and
// never removed (so a view's nodes, one per slot, only grow too); a piece taken from the pool gets a
// new serial, so a press aimed at what a slot showed before (a second pointer event in the same
// frame, a piece that fell out and came back) is told apart and refused.
//
// FallingPieces: the view side, one image node per slot under a parent, each with a
// `FallingPieceTap` that reports a press with the serial its node showed. Nothing clips the
// interface, so a piece fades in as it enters the area and out as it leaves, and cannot be pressed
// while it is mostly outside.
//
// Depends on: platform/core (math), platform/ui (Graphic). Never: shrinks, hands out a slot twice.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/core/behaviour.hpp"
#include "platform/core/math.hpp"
#include "platform/core/object.hpp"

namespace platform {
class Graphic;
class Node;
}  // namespace platform

namespace Velmora::CashOutGame {

/// One pooled piece (a red packet, an award coin).
struct FallingPiece {
    int slot = 0;               ///< index of the pooled object (the view's node index)
    uint32_t serial = 0;        ///< changes each time the slot is taken from the pool
    platform::Vec2 start{};     ///< where it appeared, area units
    platform::Vec2 position{};  ///< where it is now, area units
    double age = 0;             ///< seconds since it appeared
    bool onScreen = false;      ///< falling now (else waiting in the pool)
};

/// The pool of one rain.
class FallingPool {
  public:
    /// A pool with `initial` slots waiting.
    explicit FallingPool(int initial);

    /// Takes the next waiting slot (a new one when none waits), gives it a new serial and puts it on
    /// screen at `at`, age 0; returns the slot.
    int Take(platform::Vec2 at);
    /// Sends the piece at `onScreenIndex` of `OnScreen()` back to the pool.
    void Recycle(size_t onScreenIndex);
    /// Sends every piece on screen back.
    void RecycleAll();
    /// A press on `slot` that showed `serial`: true (the piece goes back) only when that piece is
    /// falling now.
    bool Release(int slot, uint32_t serial);

    FallingPiece& Piece(int slot) { return _slots[static_cast<size_t>(slot)]; }
    /// Every pooled piece, by slot.
    const std::vector<FallingPiece>& Slots() const { return _slots; }
    /// Slots on screen, in the order they were taken.
    const std::vector<int>& OnScreen() const { return _onScreen; }
    /// Slots waiting, next to be taken first.
    const std::deque<int>& Waiting() const { return _waiting; }

  private:
    std::vector<FallingPiece> _slots;
    std::deque<int> _waiting;
    std::vector<int> _onScreen;
};

/// Fades `g` by how much of a piece at `y` (`height` units tall) lies inside an area of `areaHeight`
/// units centred on its parent; a piece mostly outside cannot be pressed.
void ShowInside(platform::Graphic& g, float y, float height, float areaHeight);

/// A piece's pointer press with the slot and serial its node shows. Owned by the piece's node.
class FallingPieceTap : public platform::Behaviour {
  public:
    /// Engine: the pointer went down on the piece.
    void on_pointer_down(const platform::PointerEvent&) override;

    std::function<void(int slot, uint32_t serial)> pressed;  ///< the rain's handler
    int slot = 0;                                            ///< the pool slot the node shows
    uint32_t serial = 0;                                     ///< the serial of the piece it shows now
};

/// The nodes of one rain's pieces: "<prefix><slot>" under a parent, made as the pool grows.
class FallingPieces {
  public:
    /// Pieces of `size` units under `parent`, presses going to `pressed`.
    FallingPieces(platform::Node& parent, std::string prefix, platform::Vec2 size,
                  std::function<void(int slot, uint32_t serial)> pressed);

    /// Shows `slots` as they are: a piece newly taken from the pool gets `picture` at scale 1; every
    /// falling piece is placed and faded by the area of `areaHeight` units; waiting ones are hidden.
    void Sync(const std::vector<FallingPiece>& slots, const std::string& picture, float areaHeight);
    /// The node of a slot, or nullptr.
    platform::Node* Node(int slot) const;

  private:
    void Make();

    platform::Ref<platform::Node> _parent;
    std::string _prefix;
    platform::Vec2 _size;
    std::function<void(int, uint32_t)> _pressed;
    std::vector<platform::Ref<platform::Node>> _nodes;
};

}  // namespace Velmora::CashOutGame
