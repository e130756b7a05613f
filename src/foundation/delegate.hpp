#pragma once
// Handlers that can be found again: a callable bound to a receiver and one of its operations, equal
// to another handler when receiver and operation are the same. A listener removes itself by
// presenting an equal handler, so a member function bound twice to the same object names one
// registration, and two objects of one class never remove each other's.
//
// Receivers that are engine objects are identified by their ObjectId (index + generation), so an
// object that reuses a destroyed one's address is never mistaken for it, and a handler whose
// receiver is gone can be recognised (`receiver_alive()`) instead of being called into freed memory.

#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <type_traits>
#include <typeinfo>

#include "foundation/type_name.hpp"
#include "platform/core/object.hpp"

namespace Velmora::ToolUtil {

/// A comparable handler taking `Args...`. Copyable; the empty (null) handler is `Delegate{}`.
template <class... Args>
class Delegate {
public:
    using Fn = std::function<void(Args...)>;

    /// The null handler.
    Delegate() = default;
    /// The null handler.
    Delegate(std::nullptr_t) {}  // NOLINT: lets callers pass nullptr as the design's null handler

    /// `receiver->op(args...)`; identity = (receiver, op). A null receiver gives the null handler.
    template <class R>
    static Delegate Bind(R* receiver, void (R::*op)(Args...)) {
        if (!receiver || !op) return {};
        Delegate d = member_identity<R>(receiver, op);
        d.fn_ = [receiver, op](Args... a) { (receiver->*op)(std::forward<Args>(a)...); };
        return d;
    }
    /// The same for a const member function.
    template <class R>
    static Delegate Bind(const R* receiver, void (R::*op)(Args...) const) {
        if (!receiver || !op) return {};
        Delegate d = member_identity<R>(receiver, op);
        d.fn_ = [receiver, op](Args... a) { (receiver->*op)(std::forward<Args>(a)...); };
        return d;
    }
    /// A callable with an explicit identity: equal to another keyed handler with the same receiver
    /// (may be nullptr) and key. An empty `fn` gives the null handler.
    static Delegate Keyed(const void* receiver, std::string key, Fn fn) {
        if (!fn) return {};
        Delegate d;
        d.kind_ = Kind::Keyed;
        d.set_receiver(receiver, platform::ObjectId{});
        d.key_ = std::move(key);
        d.fn_ = std::move(fn);
        return d;
    }
    /// A keyed handler whose receiver is an engine object (identified by its id).
    static Delegate Keyed(const platform::Object* receiver, std::string key, Fn fn) {
        Delegate d = Keyed(static_cast<const void*>(receiver), std::move(key), std::move(fn));
        if (d.kind_ != Kind::None && receiver) d.set_receiver(receiver, receiver->id());
        return d;
    }

    /// Whether this is a real handler.
    explicit operator bool() const { return kind_ != Kind::None; }
    /// Calls the handler (a programmer error on the null handler).
    void operator()(Args... args) const {
        VM_ASSERT(fn_, "called a null handler; check it before calling");
        fn_(std::forward<Args>(args)...);
    }
    /// False once an engine-object receiver was destroyed (always true for other receivers).
    bool receiver_alive() const {
        return !receiver_id_.assigned() || platform::object_registry().lookup(receiver_id_) != nullptr;
    }
    /// Same receiver and same operation (the callables themselves are not compared).
    friend bool operator==(const Delegate& a, const Delegate& b) {
        if (a.kind_ != b.kind_) return false;
        if (a.kind_ == Kind::None) return true;
        if (a.receiver_id_ != b.receiver_id_ || a.receiver_ != b.receiver_) return false;
        if (a.kind_ == Kind::Keyed) return a.key_ == b.key_;
        return *a.op_type_ == *b.op_type_ && a.op_bytes_ == b.op_bytes_;
    }
    /// Text form for log lines: the key of a keyed handler, the receiver's class of a bound one.
    std::string ToString() const {
        switch (kind_) {
            case Kind::None: return "null";
            case Kind::Keyed: return key_;
            case Kind::Member: return receiver_type_;
        }
        return {};
    }

private:
    enum class Kind { None, Member, Keyed };
    using OpBytes = std::array<unsigned char, 2 * sizeof(void*)>;

    template <class R, class Op>
    static Delegate member_identity(const R* receiver, Op op) {
        static_assert(sizeof(Op) <= sizeof(OpBytes), "member function pointer larger than expected");
        Delegate d;
        d.kind_ = Kind::Member;
        if constexpr (std::is_base_of_v<platform::Object, R>)
            d.set_receiver(receiver, static_cast<const platform::Object*>(receiver)->id());
        else
            d.set_receiver(receiver, platform::ObjectId{});
        d.op_bytes_.fill(0);
        std::memcpy(d.op_bytes_.data(), &op, sizeof(Op));
        d.op_type_ = &typeid(Op);
        d.receiver_type_ = ShortTypeName<R>();
        return d;
    }
    void set_receiver(const void* p, platform::ObjectId id) {
        // An engine object is known by its id alone: its address may be reused after it is destroyed.
        receiver_ = id.assigned() ? nullptr : p;
        receiver_id_ = id;
    }

    Kind kind_ = Kind::None;
    const void* receiver_ = nullptr;
    platform::ObjectId receiver_id_{};
    OpBytes op_bytes_{};
    const std::type_info* op_type_ = nullptr;
    std::string key_;
    std::string receiver_type_;
    Fn fn_;
};

}  // namespace Velmora::ToolUtil
