#include "platform/core/object.hpp"

#include "platform/core/context.hpp"

namespace platform {

ObjectId ObjectRegistry::add(Object* obj) {
    uint32_t index;
    if (!free_.empty()) {
        index = free_.back();
        free_.pop_back();
    } else {
        index = static_cast<uint32_t>(slots_.size());
        slots_.push_back(Slot{});
    }
    slots_[index].obj = obj;
    ++live_;
    return {index, slots_[index].generation};
}

void ObjectRegistry::remove(ObjectId id) {
    if (id.index == 0 || id.index >= slots_.size()) return;
    Slot& s = slots_[id.index];
    if (s.generation != id.generation || !s.obj) return;
    s.obj = nullptr;
    ++s.generation;
    free_.push_back(id.index);
    --live_;
}

Object* ObjectRegistry::lookup(ObjectId id) const {
    if (id.index == 0 || id.index >= slots_.size()) return nullptr;
    const Slot& s = slots_[id.index];
    return s.generation == id.generation ? s.obj : nullptr;
}

ObjectRegistry& object_registry() { return AppContext::current().objects(); }

Object::Object() : id_(object_registry().add(this)) {}

Object::~Object() {
    if (AppContext::has_current()) object_registry().remove(id_);
}

}  // namespace platform
