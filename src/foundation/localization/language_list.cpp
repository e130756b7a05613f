#include "foundation/localization/language_list.hpp"

#include <string>
#include <vector>

#include "foundation/localization/language_manager.hpp"
#include "foundation/message_center.hpp"
#include "foundation/message_name.hpp"
#include "platform/core/node.hpp"
#include "platform/log/log.hpp"
#include "platform/ui/dropdown.hpp"

namespace Velmora::ToolUtil {

void LanguageList::start() {
    auto* dropdown = get<platform::Dropdown>();
    if (!dropdown) {
        platform::log_warnf("LanguageList: {} has no Dropdown; nothing to show", node().path());
        return;
    }
    std::vector<std::string> labels;
    for (int i = 0; i < kLanguageCount; ++i)
        labels.emplace_back(LanguageTypeLabel(static_cast<LanguageType>(i)));
    dropdown->set_options(std::move(labels));
    show_current();
    chosen_ = dropdown->on_value_changed().connect([this](int index) { Choose(index); });
    // Another page (or a test panel) may change the language while this list exists.
    language_changed_ = MessageCenter::Listen(MessageName::AmendInitLanguageTool,
                                              [this](const MessageEntity*) { show_current(); });
}

void LanguageList::on_enable() {
    if (chosen_.connected()) show_current();
}

void LanguageList::on_destroy() {
    chosen_.reset();
    language_changed_.reset();
}

void LanguageList::show_current() {
    if (auto* dropdown = get<platform::Dropdown>())
        dropdown->set_value_without_notify(static_cast<int>(LanguageManager::Instance().GetLanguageType()));
}

void LanguageList::Choose(int index) {
    auto lang = LanguageTypeFromInt(index);
    if (!lang) {
        platform::log_warnf("LanguageList: option {} is not a language; ignored", index);
        return;
    }
    LanguageManager::Instance().SetLanguage(*lang);
}

}  // namespace Velmora::ToolUtil
