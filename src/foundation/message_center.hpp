#pragma once
// The message center: the game's string-keyed, synchronous publish/subscribe bus. Every subsystem
// posts to it and listens on it; a post runs every listener registered for the name, in order of
// registration, before it returns.
//
// Rules a listener can rely on:
//  - the list is captured when a post begins: listeners added or removed during the post take
//    effect from the next post (a listener removed mid-post that had not yet run still runs);
//  - a listener may post further messages; they run to completion before the outer post goes on
//    (no nesting bound);
//  - an exception thrown by a listener ends the post and reaches the sender;
//  - a handler registered twice runs twice; a removal takes away the last equal registration.
// The registry is a service of the application context, so a fresh context starts empty; scene
// changes do not clear it, so listeners on scene objects remove themselves (`Subscribe` does it by
// construction). Main thread only; never takes a lock.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "foundation/delegate.hpp"
#include "foundation/message_entity.hpp"
#include "platform/core/connection.hpp"

namespace platform { class AppContext; }

namespace Velmora::ToolUtil {

/// A message handler: called with the posted entity, which may be null (valid only during the call).
using DelMessageDelivery = Delegate<const MessageEntity*>;

/// The registry behind `MessageCenter` (`_dicMessage`): a service of the application context.
class MessageRegistry {
public:
    explicit MessageRegistry(platform::AppContext& ctx);

    /// Appends `handler` to the list of `name` (creating the entry); a null handler changes nothing.
    void add(std::string_view name, DelMessageDelivery handler);
    /// Removes the last registration equal to `handler` under `name`; the entry stays, maybe empty.
    void remove(std::string_view name, const DelMessageDelivery& handler);
    /// Calls the handlers of `name` with `entity` (see the rules above). Empty names do nothing.
    void dispatch(std::string_view name, const MessageEntity* entity);
    /// Forgets every registration.
    void clear();
    /// Registrations under `name` now.
    size_t count(std::string_view name) const;
    /// Whether `name` has an entry (possibly empty).
    bool has_entry(std::string_view name) const;

private:
    using List = std::vector<DelMessageDelivery>;
    struct Hash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    // Copy-on-write lists: a post holds the list it started with while listeners change the entry.
    std::unordered_map<std::string, std::shared_ptr<const List>, Hash, std::equal_to<>> lists_;
};

/// Static facade over the current context's `MessageRegistry`, as the game's classes call it.
class MessageCenter {
public:
    /// Registers `handler` for `messageType`. A null name is refused with a warning.
    static void AddMsgListener(std::string_view messageType, DelMessageDelivery handler);
    static void AddMsgListener(const char* messageType, DelMessageDelivery handler);
    /// Removes the last registration equal to `handler`; silent when there is none.
    static void RemoveMsgListener(std::string_view messageType, const DelMessageDelivery& handler);
    static void RemoveMsgListener(const char* messageType, const DelMessageDelivery& handler);
    /// Posts `messageType` with `msgEntity` (may be null). A null or empty name does nothing.
    static void DispatchMessage(std::string_view messageType, const MessageEntity* msgEntity = nullptr);
    static void DispatchMessage(const char* messageType, const MessageEntity* msgEntity = nullptr);
    /// Posts with an entity owned by the caller.
    static void DispatchMessage(std::string_view messageType, const MessageEntity& msgEntity);
    static void DispatchMessage(const char* messageType, const MessageEntity& msgEntity);
    /// Forgets every registration.
    static void ClearMsgListener();

    /// Registers `handler` and returns the connection that removes exactly that registration when
    /// dropped; a behaviour keeps it as a member so its listeners end with it.
    [[nodiscard]] static platform::Connection Subscribe(std::string messageType, DelMessageDelivery handler);
    /// Registers a plain callable under a fresh identity of its own; removed when the connection drops.
    [[nodiscard]] static platform::Connection Listen(std::string messageType,
                                                     std::function<void(const MessageEntity*)> fn);

    /// The registry of the current context.
    static MessageRegistry& Registry();
};

}  // namespace Velmora::ToolUtil
