#include "platform/core/object.hpp"

#include "platform/core/context.hpp"

namespace platform {

ObjectId ObjectRegistry::add(Object* obj) {
    uint32_t index = slots_.insert(obj);
    return {index, slots_.generation(index)};
}

void ObjectRegistry::remove(ObjectId id) {
    if (slots_.get(id.index, id.generation)) slots_.erase(id.index);
}

Object* ObjectRegistry::lookup(ObjectId id) const {
    Object* const* o = slots_.get(id.index, id.generation);
    return o ? *o : nullptr;
}

ObjectRegistry& object_registry() { return AppContext::current().objects(); }

Object::Object() : id_(object_registry().add(this)) {}

Object::~Object() {
    if (AppContext::has_current()) object_registry().remove(id_);
}

}  // namespace platform
