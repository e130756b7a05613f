#pragma once
// Values addressed by (index, generation) handles. A removed value's slot is reused by a later
// insert, and its generation moves on first, so a handle kept from before answers nothing instead
// of naming the newcomer. Index 0 is never used and generation 0 is never live, so a zeroed handle
// names nothing. Header-only; used for engine objects, physics bodies and sound channels.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace platform {

template <class T>
class SlotTable {
public:
    /// Stores `value` in a free slot (the most recently freed first) and returns its index.
    uint32_t insert(T value = T{}) {
        uint32_t index;
        if (!free_.empty()) {
            index = free_.back();
            free_.pop_back();
        } else {
            index = static_cast<uint32_t>(slots_.size());
            slots_.emplace_back();
        }
        slots_[index].value.emplace(std::move(value));
        ++live_;
        return index;
    }

    /// The live value at `index` if its generation is `generation`, else nullptr.
    T* get(uint32_t index, uint32_t generation) {
        T* v = at(index);
        return v && slots_[index].generation == generation ? v : nullptr;
    }
    const T* get(uint32_t index, uint32_t generation) const { return const_cast<SlotTable*>(this)->get(index, generation); }

    /// The live value at `index` whatever the generation, else nullptr (for ids stored by a library).
    T* at(uint32_t index) {
        if (index == 0 || index >= slots_.size() || !slots_[index].value) return nullptr;
        return &*slots_[index].value;
    }
    const T* at(uint32_t index) const { return const_cast<SlotTable*>(this)->at(index); }

    /// The current generation of the slot at `index` (0 for an index never used).
    uint32_t generation(uint32_t index) const { return index == 0 || index >= slots_.size() ? 0 : slots_[index].generation; }

    /// Removes the live value at `index` (destroying it); its handles go stale. False when none is there.
    bool erase(uint32_t index) {
        if (!at(index)) return false;
        Slot& s = slots_[index];
        s.value.reset();
        if (++s.generation == 0) s.generation = 1;
        free_.push_back(index);
        --live_;
        return true;
    }

    /// Number of live values.
    size_t live() const { return live_; }

    /// Calls `fn(index, value)` for every live value, in index order. `fn` must not insert or erase.
    template <class F>
    void for_each(F&& fn) {
        for (uint32_t i = 1; i < slots_.size(); ++i)
            if (slots_[i].value) fn(i, *slots_[i].value);
    }
    template <class F>
    void for_each(F&& fn) const {
        for (uint32_t i = 1; i < slots_.size(); ++i)
            if (slots_[i].value) fn(i, *slots_[i].value);
    }

private:
    struct Slot {
        std::optional<T> value;
        uint32_t generation = 1;
    };
    std::vector<Slot> slots_ = std::vector<Slot>(1);  // slot 0 is never used
    std::vector<uint32_t> free_;
    size_t live_ = 0;
};

}  // namespace platform
