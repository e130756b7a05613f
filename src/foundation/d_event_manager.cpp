/*
 * Binds a stored set of handlers to their events on the current context's dispatcher and unbinds
 * them again. Both directions walk the same event-to-handler table, so they cover the same pairs.
 * The handlers must be set before binding; a null one is still passed on, and the dispatcher
 * refuses it with a warning.
 */
#include "foundation/d_event_manager.hpp"

#include "platform/core/context.hpp"

namespace Velmora::ToolUtil {

DEventManager::DEventManager(platform::AppContext&) {}

DEventManager& DEventManager::Instance() { return platform::AppContext::current().service<DEventManager>(); }

template <class F>
void DEventManager::each(F&& f) {
    // The order is the design's (HidePacketView before ShowRedpackRainView); it shows in the log when
    // a handler is missing, so keep it.
    f(EventEnum::UpdateDiamondNum, handlers_.UpdateDiamondNum);
    f(EventEnum::UpdateGoldNum, handlers_.UpdateGoldNum);
    f(EventEnum::ShowPacketView, handlers_.ShowPacketView);
    f(EventEnum::ShowSignView, handlers_.ShowSignView);
    f(EventEnum::HidePacketView, handlers_.HidePacketView);
    f(EventEnum::ShowRedpackRainView, handlers_.ShowRedpackRainView);
    f(EventEnum::HideRedpackRainView, handlers_.HideRedpackRainView);
    f(EventEnum::OnClickReedem1, handlers_.OnClickReedem1);
    f(EventEnum::OnClickReedem2, handlers_.OnClickReedem2);
    f(EventEnum::OnClickChangeDia1, handlers_.OnClickChangeDia1);
    f(EventEnum::OnClickChangeDia2, handlers_.OnClickChangeDia2);
}

// Calling this twice binds each handler twice, and each UnregistEvent then takes away one of the
// two.
void DEventManager::RegistEvent() {
    auto& d = DEventDispatcher::Global();
    each([&](EventEnum e, const EventHandler& h) { d.Regist(e, h); });
}

// Matches against the handlers stored now, so call it before SetHandlers replaces them with
// different ones.
void DEventManager::UnregistEvent() {
    auto& d = DEventDispatcher::Global();
    each([&](EventEnum e, const EventHandler& h) { d.Unregist(e, h); });
}

}  // namespace Velmora::ToolUtil
