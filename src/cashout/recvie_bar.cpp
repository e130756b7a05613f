#include "cashout/recvie_bar.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "cashout/cash_out_info.hpp"
#include "cashout/cash_out_instance.hpp"
#include "cashout/offer_flow.hpp"
#include "foundation/localization/language_manager.hpp"
#include "foundation/message_center.hpp"
#include "platform/core/node.hpp"
#include "platform/core/template_values.hpp"
#include "platform/log/log.hpp"
#include "platform/ui/image.hpp"
#include "platform/ui/text.hpp"
#include "platform/ui_tween/ui_tween.hpp"
#include "redeem/rdm_api.hpp"

namespace Velmora::CashOut {

namespace {

constexpr const char* kTag = "<Velmora> RecvieBar";
constexpr const char* const kCurrencyNames[] = {"Currency_USD", "Currency_Amazon", "Currency_BTC", "Other"};

void set_text(platform::Node& root, const char* child, const std::string& text) {
    platform::Node* n = root.find_descendant(child);
    if (auto* t = n ? n->get<platform::Text>() : nullptr) t->set_text(text);
}

}  // namespace

void RecvieBar::configure(const platform::TemplateValues& v) {
    v.read("currencyType", _currencyType);
    v.read_enum("cashOutCurrency", _cashOutCurrency, kCurrencyNames);
}

void RecvieBar::awake() {
    for (const char* child : {"Bar", "BarText", "CashText"})
        if (!node().find_descendant(child)) platform::log_warnf("{} {}: no \"{}\"", kTag, node().path(), child);
    _refresh = Velmora::ToolUtil::MessageCenter::Listen(CashOutInfo::RefreshCash, [this](const Velmora::ToolUtil::MessageEntity*) {
        if (node().active_in_hierarchy()) Refresh();
    });
}

void RecvieBar::on_enable() { Refresh(); }

// The fill tween targets the bar's node and dies with it.
void RecvieBar::on_destroy() { _refresh = {}; }

void RecvieBar::Refresh() {
    switch (_cashOutCurrency) {
        case CurrencyType::Currency_USD: _currencyType = "PayPal"; break;
        case CurrencyType::Currency_Amazon: _currencyType = "Amazon"; break;
        case CurrencyType::Currency_BTC: _currencyType = "BTC"; break;
        case CurrencyType::Other: break;
    }
    const auto* all = RdmNS::RdmApi::GetAllItems(_currencyType);
    size_t count = all ? all->size() : 0;
    if (_cashOutCurrency != CurrencyType::Other)
        count = std::min(count, static_cast<size_t>(OfferFlow::ListSize(_currencyType)));
    if (count == 0) {
        platform::log_infof("{} {}: \"{}\" has no offers; the bar stays as it was", kTag, node().path(), _currencyType);
        return;
    }
    const double balance = RdmNS::RdmApi::GetCash(_currencyType);
    _rdmIndex = static_cast<int>(count) - 1;
    _value = 0;
    for (size_t i = 0; i < count; ++i)
        if ((*all)[i].value > balance) {
            _rdmIndex = static_cast<int>(i);
            _value = (*all)[i].value - balance;
            break;
        }
    const double target = (*all)[static_cast<size_t>(_rdmIndex)].value;

    CashOutInstance& cash = CashOutInstance::Instance();
    auto& lang = Velmora::ToolUtil::LanguageManager::Instance();
    if (_cashOutCurrency == CurrencyType::Currency_BTC) {
        set_text(node(), "CashText", lang.GetTextByKey("Collect another * BTC to withdraw.", cash.ShowCashText(_value, 2, 2)));
        _myCash = cash.ShowCashText(balance, 2, 2);
        set_text(node(), "BarText", _myCash + "/" + fmt::format("{:.15g}", target));
    } else {
        const std::string dollar = lang.GetTextByKey("$");
        set_text(node(), "CashText",
                 lang.GetTextByKey("Collect another * to exchange for gift cards!", dollar + cash.ShowCashText(_value, 2, 1)));
        _myCash = dollar + cash.ShowCashText(balance, 2, 1);
        set_text(node(), "BarText", _myCash + "/" + dollar + cash.ShowCashText(target, 0, 1));
    }

    _targetFill = target > 0 ? std::clamp(static_cast<float>(balance) / static_cast<float>(target), 0.0f, 1.0f) : 1.0f;
    platform::Node* bar = node().find_descendant("Bar");
    auto* image = bar ? bar->get<platform::Image>() : nullptr;
    if (!image) return;
    auto& tweens = platform::tweens_of(node());
    if (tweens.alive(_fill)) tweens.kill(_fill);
    _fill = platform::fill_amount(*image, _targetFill, kFillSeconds);
}

}  // namespace Velmora::CashOut
