#pragma once
// The currency framework's event bindings: which handler answers which EventEnum. The handlers
// belong to the currency manager, which gives them here when it is created; RegistEvent binds them
// on the context's dispatcher and UnregistEvent removes exactly those bindings.

#include "foundation/d_event_dispatcher.hpp"

namespace platform { class AppContext; }

namespace Velmora::ToolUtil {

/// The eleven handlers of the currency framework, one per EventEnum value (null: not supplied).
struct DEventHandlers {
    EventHandler UpdateDiamondNum;
    EventHandler UpdateGoldNum;
    EventHandler ShowPacketView;
    EventHandler ShowSignView;
    EventHandler ShowRedpackRainView;
    EventHandler HidePacketView;
    EventHandler HideRedpackRainView;
    EventHandler OnClickReedem1;
    EventHandler OnClickReedem2;
    EventHandler OnClickChangeDia1;
    EventHandler OnClickChangeDia2;
};

/// Installs and removes the currency framework's bindings; a service of the application context.
class DEventManager {
public:
    explicit DEventManager(platform::AppContext& ctx);

    /// The manager of the current context (created on first use).
    static DEventManager& Instance();

    /// Sets the handlers that RegistEvent binds (replacing earlier ones; bindings made are kept).
    void SetHandlers(DEventHandlers handlers) { handlers_ = std::move(handlers); }
    /// The handlers given.
    const DEventHandlers& Handlers() const { return handlers_; }
    /// Binds the handlers on the global dispatcher, in the order 0, 1, 2, 3, 5, 4, 6, 7, 8, 9, 10.
    void RegistEvent();
    /// Removes the bindings RegistEvent made (same order).
    void UnregistEvent();

private:
    template <class F>
    void each(F&& f);
    DEventHandlers handlers_;
};

}  // namespace Velmora::ToolUtil
