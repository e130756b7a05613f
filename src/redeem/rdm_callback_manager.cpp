#include "redeem/rdm_callback_manager.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "platform/core/context.hpp"
#include "platform/http/network.hpp"
#include "platform/json/json.hpp"
#include "platform/store/store.hpp"
#include "redeem/rdm_base.hpp"
#include "redeem/rdm_sdk.hpp"
#include "redeem/rdm_store.hpp"

namespace RdmNS {

using platform::json::ordered_json;

namespace {

// Shortest text that reads back to the same double: a whole balance is written "10", not "10.0".
ordered_json number(double d) {
    if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9007199254740992.0) return static_cast<int64_t>(d);
    return d;
}

// The unsettled orders as stored; an unreadable entry reads as none (and is logged).
ordered_json unsettled_orders() {
    const std::string text = RdmStore::GetString(RdmCallbackManager::kUnsettledKey, "");
    if (text.empty()) return ordered_json::array();
    auto doc = platform::json::parse_strict(text);
    if (!doc || !doc->is_array()) {
        platform::log_errorf("rdm:the unsettled review entry is not a list and is ignored: {}", text);
        return ordered_json::array();
    }
    return *doc;
}

platform::Store& store() { return platform::AppContext::current().service<platform::Store>(); }

// The unanswered order as stored, or nothing (an unreadable entry is logged and dropped).
std::optional<ordered_json> in_flight() {
    const std::string text = store().get_string(RdmCallbackManager::kInFlightKey);
    if (text.empty()) return std::nullopt;
    auto doc = platform::json::parse_strict(text);
    if (!doc || !doc->is_object() || !doc->contains("currency") || !(*doc)["currency"].is_string() ||
        !doc->contains("itemValue") || !(*doc)["itemValue"].is_number() || !doc->contains("body") ||
        !(*doc)["body"].is_string()) {
        platform::log_error("rdm:the unanswered review entry is unreadable and is dropped");
        store().remove(RdmCallbackManager::kInFlightKey);
        return std::nullopt;
    }
    return *doc;
}

void keep_in_flight(const ordered_json& record) {
    store().set_string(RdmCallbackManager::kInFlightKey, platform::json::dump_compact(record));
    store().save();
}

void drop_in_flight() {
    if (store().has(RdmCallbackManager::kInFlightKey)) store().remove(RdmCallbackManager::kInFlightKey);
}

}  // namespace

double RdmCallbackManager::UnsettledValue(const std::string& currency) {
    double held = 0;
    for (const auto& o : unsettled_orders())
        if (o.is_object() && o.value("currency", "") == currency && o.contains("itemValue") &&
            o["itemValue"].is_number())
            held += o["itemValue"].get<double>();
    return held;
}

RdmCallbackManager::RdmCallbackManager(RdmSdk& rdmSdk_)
    : rdmSdk(rdmSdk_), http_(rdmSdk_.context().service<platform::Network>().client()) {}

std::string RdmCallbackManager::BuildReviewBody(const InitInfo& initInfo, const std::string& packageName,
                                                double amount, const std::string& account, const std::string& email,
                                                const RdmItem& item, const RdmAchievements& achievements) {
    ordered_json cash = ordered_json::object();
    cash["amount"] = number(amount);
    cash["paypalAccount"] = account;
    cash["email"] = email;
    cash["itemName"] = item.name;
    cash["itemValue"] = number(item.value);
    cash["itemCurrency"] = item.currency;
    ordered_json achievement = ordered_json::object();
    for (const auto& [k, v] : achievements) achievement[k] = v;
    ordered_json body = ordered_json::object();
    body["gameId"] = initInfo.gameId;
    body["packageName"] = packageName;
    body["system"] = RdmBase::GetSystem();
    body["deviceId"] = initInfo.deviceId;
    body["idfa"] = initInfo.idfa;
    body["cashInfo"] = std::move(cash);
    body["achievement"] = std::move(achievement);
    return platform::json::dump_compact(body);
}

void RdmCallbackManager::SendReviewByItem(const std::string& email, const std::string& account, const RdmItem& item,
                                          ReviewSuccessDelegate success, ReviewFailDelegate fail) {
    if (reviewItem) {
        // A second order would take the place of the first, and the first one's acceptance would
        // then deduct the wrong item: refuse it instead.
        platform::log_warnf("rdm:review order for {} {} refused: the order for {} {} is not answered yet",
                            item.currency, item.name, reviewItem->currency, reviewItem->name);
        if (fail) fail(-1, "a review order is already in flight");
        return;
    }
    reviewSuccess = std::move(success);
    reviewFail = std::move(fail);
    reviewItem = item;
    RdmAchievementManager& counters = *rdmSdk.achievementManager;
    double amount = counters.GetCash(item.currency);
    if (const double held = UnsettledValue(item.currency); held > 0) {
        // An earlier order may have been paid: the server must not see that value again.
        amount = std::max(0.0, amount - held);
        platform::log_warnf("rdm:review order for {} {}: {} of the balance is held by an unsettled order",
                            item.currency, item.name, RdmBase::DoubleToStirng(held));
    }
    const RdmAchievements achievements = counters.GetAllAchievement();
    const std::string package = RdmSdk::PackageName();
    const std::string url = RdmSdk::CASH_URL();
    const std::string body =
        BuildReviewBody(rdmSdk.initInfo, package, amount, account, email, item, achievements);
    if (RdmBase::IsDebug()) {
        RdmBase::Log(url + " : " +
                     BuildReviewBody(rdmSdk.initInfo, package, amount, RdmBase::MaskAccount(account),
                                     RdmBase::MaskAccount(email), item, achievements));
    }
    // Kept before it leaves: a kill from here on finds the same document to send again.
    ordered_json record = ordered_json::object();
    record["state"] = "sent";
    record["currency"] = item.currency;
    record["itemName"] = item.name;
    record["itemValue"] = number(item.value);
    record["body"] = body;
    keep_in_flight(record);
    Post(body);
}

void RdmCallbackManager::Post(const std::string& body) {
    RdmBase::HttpPostJson(
        http_, RdmSdk::CASH_URL(), body, RdmSdk::AES_SECRET(),
        [this](std::optional<std::string> text) { OnReply(std::move(text)); },
        [this](int64_t code, const std::string& msg) {
            // No answer was read: the order is settled as failed, as a player would see it.
            drop_in_flight();
            Done(false, {}, 0, code, msg);
        });
}

bool RdmCallbackManager::HasInFlight() { return store().has(kInFlightKey); }

bool RdmCallbackManager::ResendInFlight(ReviewSuccessDelegate success, ReviewFailDelegate fail) {
    if (reviewItem) return false;
    const auto record = in_flight();
    if (!record || record->value("state", "") != "sent") return false;
    RdmItem item;
    item.currency = (*record)["currency"].get<std::string>();
    item.name = record->value("itemName", "");
    item.value = (*record)["itemValue"].get<double>();
    platform::log_infof("rdm:the review order for {} {} of an earlier run had no answer; sending it again", item.currency,
                        item.name);
    reviewSuccess = std::move(success);
    reviewFail = std::move(fail);
    reviewItem = item;
    Post((*record)["body"].get<std::string>());
    return true;
}

void RdmCallbackManager::FinishInterruptedDeduction() {
    const auto record = in_flight();
    if (!record || record->value("state", "") != "deducting") return;
    RdmAchievementManager& counters = *rdmSdk.achievementManager;
    const std::string currency = (*record)["currency"].get<std::string>();
    const double value = (*record)["itemValue"].get<double>();
    const std::string reviewId = record->value("reviewId", "");
    const bool undone = record->contains("before") && (*record)["before"].is_number() &&
                        counters.GetCash(currency) == (*record)["before"].get<double>();
    if (undone) counters.SubCash(currency, value);
    const std::string ids = "," + RdmStore::GetString("review_ids", "") + ",";
    if (!reviewId.empty() && ids.find("," + reviewId + ",") == std::string::npos) counters.SaveReviewID(reviewId);
    platform::log_infof("rdm:review order {} was accepted before the last run ended; {}", reviewId,
                        undone ? "its value is deducted now" : "its value had been deducted");
    drop_in_flight();
    counters.Save();
}

void RdmCallbackManager::SendReviewWithAllAmount(const std::string& email, const std::string& account,
                                                 const std::string& currency, ReviewSuccessDelegate success,
                                                 ReviewFailDelegate fail) {
    RdmItem item;
    item.currency = currency;
    item.name = "AllAmount";
    item.value = rdmSdk.achievementManager->GetCash(currency);
    SendReviewByItem(email, account, item, std::move(success), std::move(fail));
}

void RdmCallbackManager::OnReply(std::optional<std::string> text) {
    auto bad = [&](const std::string& why) {
        KeepUnsettled(why);
        Done(false, {}, 0, -1, "the review reply is not usable: " + why);
    };
    if (!text) return bad("it did not decrypt");
    RdmBase::LogAlways("rdm:" + *text, platform::LogLevel::Info);
    std::string error;
    auto doc = platform::json::parse_strict(*text, {}, &error);
    if (!doc) return bad(error);
    if (!doc->is_object()) return bad("not a JSON object");
    auto ok = doc->find("isSuccess");
    if (ok == doc->end() || !ok->is_boolean()) return bad("\"isSuccess\" is not a boolean");
    if (!ok->get<bool>()) {
        drop_in_flight();  // refused: the server stored nothing
        std::string msg;
        if (auto m = doc->find("msg"); m != doc->end() && m->is_string()) msg = m->get<std::string>();
        RdmBase::Log("review is not pass right now. reason:" + msg);
        return Done(false, {}, 0, -1, "review is not pass right now." + msg);
    }
    auto data = doc->find("data");
    if (data == doc->end() || !data->is_object()) return bad("\"data\" is not an object");
    auto id = data->find("reviewId");
    if (id == data->end() || !id->is_string() || id->get_ref<const std::string&>().empty())
        return bad("\"reviewId\" is not a text");
    auto ts = data->find("timestamp");
    if (ts == data->end() || !ts->is_number_integer()) return bad("\"timestamp\" is not an integer");
    const bool fits = ts->is_number_unsigned() ? ts->get<uint64_t>() <= std::numeric_limits<int32_t>::max()
                                               : ts->get<int64_t>() >= std::numeric_limits<int32_t>::min() &&
                                                     ts->get<int64_t>() <= std::numeric_limits<int32_t>::max();
    if (!fits) return bad("\"timestamp\" is outside the 32-bit range");
    const std::string reviewId = id->get<std::string>();
    const auto timestamp = static_cast<int32_t>(ts->get<int64_t>());
    // Accepted: the balance goes down only now, and is flushed before anyone hears of success. The
    // intent goes first, so a kill between these writes is finished once by the next run.
    RdmAchievementManager& counters = *rdmSdk.achievementManager;
    if (auto record = in_flight()) {
        (*record)["state"] = "deducting";
        (*record)["before"] = counters.GetCash(reviewItem->currency);
        (*record)["reviewId"] = reviewId;
        keep_in_flight(*record);
    }
    counters.SubCash(reviewItem->currency, reviewItem->value);
    counters.SaveReviewID(reviewId);
    drop_in_flight();
    SettleUnsettled();
    counters.Save();
    Done(true, reviewId, timestamp, 0, {});
}

void RdmCallbackManager::KeepUnsettled(const std::string& why) {
    drop_in_flight();  // from here on the held value stands for it
    // The exchange itself succeeded, so the server may well have stored the order: losing track of
    // it would let the player withdraw the same balance twice.
    platform::log_errorf("rdm:review order for {} {} (value {}) got an unusable reply ({}); it may have been "
                         "accepted, so its value is held until the next accepted answer",
                         reviewItem->currency, reviewItem->name, RdmBase::DoubleToStirng(reviewItem->value), why);
    ordered_json orders = unsettled_orders();
    ordered_json o = ordered_json::object();
    o["currency"] = reviewItem->currency;
    o["itemName"] = reviewItem->name;
    o["itemValue"] = number(reviewItem->value);
    orders.push_back(std::move(o));
    RdmStore::SetString(kUnsettledKey, platform::json::dump_compact(orders));
    RdmStore::Save();
}

void RdmCallbackManager::SettleUnsettled() {
    ordered_json orders = unsettled_orders();
    if (orders.empty()) return;
    // The server accepted an order whose amount left the held values out: the held orders are
    // taken as paid, as the server saw them.
    RdmAchievementManager& counters = *rdmSdk.achievementManager;
    for (const auto& o : orders) {
        if (!o.is_object() || !o.contains("itemValue") || !o["itemValue"].is_number()) continue;
        const std::string currency = o.value("currency", "");
        const double value = o["itemValue"].get<double>();
        counters.SubCash(currency, value);
        platform::log_infof("rdm:unsettled review order for {} {} settled: {} deducted", currency,
                            o.value("itemName", ""), RdmBase::DoubleToStirng(value));
    }
    RdmStore::SetString(kUnsettledKey, "");
}

void RdmCallbackManager::Done(bool ok, const std::string& id, int32_t ts, int64_t code, const std::string& msg) {
    // Cleared before the callback runs, which may submit the next order.
    ReviewSuccessDelegate success = std::move(reviewSuccess);
    ReviewFailDelegate fail = std::move(reviewFail);
    reviewSuccess = nullptr;
    reviewFail = nullptr;
    reviewItem.reset();
    if (ok) {
        if (success) success(id, ts);
    } else if (fail) {
        fail(code, msg);
    }
}

}  // namespace RdmNS
