#pragma once
// OV_Table: the table template's behaviour. It lists the pocket markers (children of "Pockets", each a
// trigger tagged "Pockets") and shows the cash-out decoration "New Sprite" exactly while the cash-out
// feature is open, re-checking on "IsCashOutBool".

#include <vector>

#include "foundation/message_entity.hpp"
#include "platform/core/behaviour.hpp"
#include "platform/core/connection.hpp"

namespace billiards {

/// The table. Owned by its node; created and destroyed by the level builder.
class OV_Table : public platform::Behaviour {
public:
    /// Engine lifecycle: once, when created.
    void awake() override;
    /// The pocket markers, in template order (owned by the table's node).
    const std::vector<platform::Node*>& GetPockets() const { return _pockets; }
    /// "IsCashOutBool": shows the decoration exactly while the feature is open (payload not read).
    void IsCashOutBool(const Velmora::ToolUtil::MessageEntity* entity);

    platform::Node* Pockets = nullptr;  ///< the "Pockets" child

private:
    std::vector<platform::Node*> _pockets;
    platform::Connection _listener;
};

}  // namespace billiards
