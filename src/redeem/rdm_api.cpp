#include "redeem/rdm_api.hpp"

#include <limits>
#include <utility>

#include "platform/core/context.hpp"
#include "platform/json/json.hpp"
#include "redeem/rdm_base.hpp"

namespace RdmNS {

namespace {

bool is_open() { return RdmApi::GetRdmStatus() == RdmStatus::RDM_OPEN; }

// The counters of the client object, or null before it exists.
RdmAchievementManager* counters() {
    RdmSdk* sdk = RdmSdk::GetInstance();
    return sdk ? sdk->achievementManager.get() : nullptr;
}

}  // namespace

bool RdmItem::CanBuy() const { return CanBuy(counters()); }

void RdmApi::Init(const InitInfo& initInfo, OpenRdmSuccess success, OpenRdmFail fail) {
    RdmSdk::Init(initInfo, std::move(success), std::move(fail));
}

RdmStatus RdmApi::GetRdmStatus() {
    if (!platform::AppContext::has_current()) return RdmStatus::NOT_INIT;
    RdmSdkState* st = platform::AppContext::current().find_service<RdmSdkState>();
    return st ? st->rdmStatus : RdmStatus::NOT_INIT;
}

void RdmApi::GetTimestampFromNetwork(platform::HttpOwner& host, GetTimestampSuccess success, GetTimestampFail fail) {
    RdmBase::HttpGET(
        host, RdmSdk::TIME_UTL(),
        [success = std::move(success), fail](std::optional<std::string> text) {
            auto bad = [&](const std::string& why) {
                platform::log_warnf("rdm:server time reply refused: {}", why);
                if (fail) fail(-1, "the time reply is not usable: " + why);
            };
            std::string error;
            auto doc = platform::json::parse_strict(text.value_or(""), {}, &error);
            if (!doc) return bad(error);
            if (!doc->is_object()) return bad("not a JSON object");
            auto ts = doc->find("timestamp");
            if (ts == doc->end() || !ts->is_number_integer()) return bad("\"timestamp\" is not an integer");
            if (ts->is_number_unsigned() && ts->get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
                return bad("\"timestamp\" is out of range");
            const int64_t seconds = ts->get<int64_t>() / 1000;  // truncated: the milliseconds are dropped
            if (seconds > std::numeric_limits<int32_t>::max() || seconds < std::numeric_limits<int32_t>::min())
                return bad("\"timestamp\" is outside the 32-bit range of seconds");
            if (success) success(static_cast<int32_t>(seconds));
        },
        fail);
}

CanShowResult RdmApi::ShowCollectWithEvent(const std::string& currency, const std::string& name) {
    if (!is_open()) return CanShowResult::Fail("rdmsdk is not init");
    RdmSdk* sdk = RdmSdk::GetInstance();
    if (!sdk || !sdk->rdmPopManager) return CanShowResult::Fail("rdmPopManager is null");
    return sdk->rdmPopManager->CanShow(currency, name);
}

CanShowResult RdmApi::PreviewCollectWithEvent(const std::string& currency, const std::string& name) {
    if (!is_open()) return CanShowResult::Fail("rdmsdk is not init");
    const RdmSdk* sdk = RdmSdk::GetInstance();
    if (!sdk || !sdk->rdmPopManager) return CanShowResult::Fail("rdmPopManager is null");
    return sdk->rdmPopManager->Preview(currency, name);
}

void RdmApi::CollectCash(const CanShowResult& result) {
    if (RdmAchievementManager* c = counters()) {
        c->AddCash(result);
        c->Save();
    }
}

void RdmApi::AddCashWithType(CoinRuleType coinRuleType, const std::string& currency, double value) {
    if (RdmAchievementManager* c = counters()) {
        c->AddCashWithType(coinRuleType, currency, value);
        c->Save();
    }
}

double RdmApi::GetCash(const std::string& currency) {
    RdmAchievementManager* c = counters();
    return c ? c->GetCash(currency) : 0.0;
}

int RdmApi::GetDayActive() {
    RdmAchievementManager* c = counters();
    return c ? c->GetActiveDay() : 0;
}

void RdmApi::SetLevel(int level) {
    if (RdmAchievementManager* c = counters()) c->SetLevel(level);
}

int RdmApi::GetLevel() {
    RdmAchievementManager* c = counters();
    return c ? c->GetLevel() : 0;
}

void RdmApi::SetTollgate(int level) {
    if (RdmAchievementManager* c = counters()) c->SetTollgate(level);
}

int RdmApi::GetTollgate() {
    RdmAchievementManager* c = counters();
    return c ? c->GetTollgate() : 0;
}

void RdmApi::IncShowAdNumber() {
    if (RdmAchievementManager* c = counters()) c->IncShowAdNumber();
}

int RdmApi::GetShowAdNumber() {
    RdmAchievementManager* c = counters();
    return c ? c->GetShowAdNumber() : 0;
}

std::optional<std::vector<std::string>> RdmApi::GetAllCurrency() {
    RdmSdk* sdk = RdmSdk::GetInstance();
    if (!is_open() || !sdk || !sdk->rdmConfig) return std::nullopt;
    return sdk->rdmConfig->GetAllCurrency();
}

const std::vector<RdmItem>* RdmApi::GetAllItems(const std::string& currency) {
    RdmSdk* sdk = RdmSdk::GetInstance();
    if (!is_open() || !sdk || !sdk->rdmConfig) return nullptr;
    return sdk->rdmConfig->GetAllItems(currency);
}

std::optional<RdmItem> RdmApi::GetRdmItemByIndex(const std::string& currency, int index) {
    const std::vector<RdmItem>* items = GetAllItems(currency);
    if (!items || index < 0 || static_cast<size_t>(index) >= items->size()) return std::nullopt;
    return (*items)[static_cast<size_t>(index)];
}

void RdmApi::SendReviewByItem(const std::string& email, const std::string& account, const RdmItem& item,
                              ReviewSuccessDelegate success, ReviewFailDelegate fail,
                              const std::vector<ReviewCredit>& credits) {
    RdmSdk* sdk = RdmSdk::GetInstance();
    if (!is_open() || !sdk) return;
    sdk->rdmCallbackManager->SendReviewByItem(email, account, item, std::move(success), std::move(fail), credits);
}

void RdmApi::SendReviewWithAllAmount(const std::string& email, const std::string& account, const std::string& currency,
                                     ReviewSuccessDelegate success, ReviewFailDelegate fail) {
    RdmSdk* sdk = RdmSdk::GetInstance();
    if (!is_open() || !sdk) return;
    sdk->rdmCallbackManager->SendReviewWithAllAmount(email, account, currency, std::move(success), std::move(fail));
}

}  // namespace RdmNS
