#include "redeem/rdm_pop_manager.hpp"

#include "redeem/rdm_base.hpp"

namespace RdmNS {

RdmPopManager::RdmPopManager(const RdmConfig& config, const RdmRuleContext& context) {
    for (const CurrencyConfig& c : config.currencyMap) {
        RdmBase::Log("add CurrencyPopManager " + c.currency);
        popManagers.insert_or_assign(c.currency, std::make_unique<CurrencyPopManager>(c, context));
    }
}

CanShowResult RdmPopManager::CanShow(std::string_view currency, std::string_view eventName) {
    auto it = popManagers.find(currency);
    if (it == popManagers.end()) return CanShowResult::Fail("not find this currency " + std::string(currency));
    return it->second->CanShow(eventName);
}

CanShowResult RdmPopManager::Preview(std::string_view currency, std::string_view eventName) const {
    auto it = popManagers.find(currency);
    if (it == popManagers.end()) return CanShowResult::Fail("not find this currency " + std::string(currency));
    return it->second->Preview(eventName);
}

}  // namespace RdmNS
