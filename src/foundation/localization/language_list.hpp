#pragma once
// LanguageList: the settings page's language choice. On a node with a Dropdown it offers one option
// per language in LanguageType order, labelled as the list has always been labelled, opens on the
// current language and makes the chosen one current. Depends on LanguageManager, the message center
// and the interface toolkit's Dropdown.

#include "platform/core/behaviour.hpp"
#include "platform/core/connection.hpp"

namespace Velmora::ToolUtil {

/// Binds a Dropdown on the same node to the current language.
class LanguageList : public platform::Behaviour {
  public:
    static constexpr const char* kTypeName = "LanguageList";

    void start() override;
    void on_enable() override;
    void on_destroy() override;

    /// Makes the language at `index` current; an index outside the list is logged and ignored.
    void Choose(int index);

  private:
    void show_current();

    platform::Connection chosen_;
    platform::Connection language_changed_;
};

}  // namespace Velmora::ToolUtil
