#include "foundation/message_center.hpp"

#include <algorithm>
#include <atomic>

#include "platform/core/context.hpp"

namespace Velmora::ToolUtil {

MessageRegistry::MessageRegistry(platform::AppContext&) {}

void MessageRegistry::add(std::string_view name, DelMessageDelivery handler) {
    auto it = lists_.find(name);
    if (it == lists_.end()) it = lists_.emplace(std::string(name), std::make_shared<const List>()).first;
    if (!handler) return;  // the entry exists from now on, as the design has it, but stays as it was
    auto next = std::make_shared<List>(*it->second);
    next->push_back(std::move(handler));
    it->second = std::move(next);
}

void MessageRegistry::remove(std::string_view name, const DelMessageDelivery& handler) {
    auto it = lists_.find(name);
    if (it == lists_.end()) return;
    const List& cur = *it->second;
    auto last = std::find(cur.rbegin(), cur.rend(), handler);
    if (last == cur.rend()) return;
    auto next = std::make_shared<List>(cur);
    next->erase(next->begin() + (std::distance(last, cur.rend()) - 1));
    it->second = std::move(next);
}

void MessageRegistry::dispatch(std::string_view name, const MessageEntity* entity) {
    if (name.empty()) return;
    auto it = lists_.find(name);
    if (it == lists_.end() || it->second->empty()) return;
    // Hold this post's list: handlers may add, remove or clear while it runs.
    std::shared_ptr<const List> snapshot = it->second;
    for (const auto& h : *snapshot) {
        if (!h.receiver_alive()) {
            // Calling into a destroyed object would be a use-after-free; the listener forgot to
            // remove itself, which is a bug worth a line but not worth crashing the game for.
            platform::log_warnf("MessageCenter: skipped a listener of \"{}\" ({}) whose object was destroyed", name,
                                h.ToString());
            continue;
        }
        h(entity);
    }
}

void MessageRegistry::clear() { lists_.clear(); }

size_t MessageRegistry::count(std::string_view name) const {
    auto it = lists_.find(name);
    return it == lists_.end() ? 0 : it->second->size();
}

bool MessageRegistry::has_entry(std::string_view name) const { return lists_.find(name) != lists_.end(); }

MessageRegistry& MessageCenter::Registry() { return platform::AppContext::current().service<MessageRegistry>(); }

void MessageCenter::AddMsgListener(std::string_view messageType, DelMessageDelivery handler) {
    Registry().add(messageType, std::move(handler));
}

void MessageCenter::AddMsgListener(const char* messageType, DelMessageDelivery handler) {
    if (!messageType) {
        platform::log_warnf("MessageCenter: refused a listener ({}) for a null message name", handler.ToString());
        return;
    }
    AddMsgListener(std::string_view(messageType), std::move(handler));
}

void MessageCenter::RemoveMsgListener(std::string_view messageType, const DelMessageDelivery& handler) {
    Registry().remove(messageType, handler);
}

void MessageCenter::RemoveMsgListener(const char* messageType, const DelMessageDelivery& handler) {
    if (messageType) RemoveMsgListener(std::string_view(messageType), handler);
}

void MessageCenter::DispatchMessage(std::string_view messageType, const MessageEntity* msgEntity) {
    if (messageType.empty()) return;
    Registry().dispatch(messageType, msgEntity);
}

void MessageCenter::DispatchMessage(const char* messageType, const MessageEntity* msgEntity) {
    if (messageType) DispatchMessage(std::string_view(messageType), msgEntity);
}

void MessageCenter::DispatchMessage(std::string_view messageType, const MessageEntity& msgEntity) {
    DispatchMessage(messageType, &msgEntity);
}

void MessageCenter::DispatchMessage(const char* messageType, const MessageEntity& msgEntity) {
    DispatchMessage(messageType, &msgEntity);
}

void MessageCenter::ClearMsgListener() { Registry().clear(); }

platform::Connection MessageCenter::Subscribe(std::string messageType, DelMessageDelivery handler) {
    if (!handler) return {};
    platform::AppContext* ctx = &platform::AppContext::current();
    Registry().add(messageType, handler);
    return platform::Connection([ctx, name = std::move(messageType), h = std::move(handler)] {
        // The registration died with its context when the connection outlived it.
        if (!platform::AppContext::has_current() || &platform::AppContext::current() != ctx) return;
        if (auto* reg = ctx->find_service<MessageRegistry>()) reg->remove(name, h);
    });
}

platform::Connection MessageCenter::Listen(std::string messageType, std::function<void(const MessageEntity*)> fn) {
    static std::atomic<uint64_t> next{1};
    static const char kOwner = 0;  // receiver shared by every anonymous listener; the key tells them apart
    auto key = "listener#" + std::to_string(next.fetch_add(1));
    return Subscribe(std::move(messageType), DelMessageDelivery::Keyed(&kOwner, std::move(key), std::move(fn)));
}

}  // namespace Velmora::ToolUtil
