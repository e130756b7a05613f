#include "redeem/rdm_callback_manager.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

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

constexpr const char* kResendTimer = "RdmReviewResend";

bool readable_record(const ordered_json& r) {
    return r.is_object() && r.contains("currency") && r["currency"].is_string() && r.contains("itemValue") &&
           r["itemValue"].is_number() && r.contains("state") && r["state"].is_string();
}

// The orders without a definite answer, as stored (an earlier build's single order reads as a list
// of one); an unreadable entry is logged and dropped, never acted on.
ordered_json load_queue() {
    const std::string text = store().get_string(RdmCallbackManager::kInFlightKey);
    if (text.empty()) return ordered_json::array();
    auto doc = platform::json::parse_strict(text);
    if (doc && doc->is_object()) {
        ordered_json one = ordered_json::array();
        one.push_back(std::move(*doc));
        doc = std::move(one);
    }
    bool ok = doc && doc->is_array();
    if (ok)
        for (auto& r : *doc) {
            if (!readable_record(r)) ok = false;
            else if (!r.contains("key")) r["key"] = r["currency"].get<std::string>() + "/" + r.value("itemName", "");
        }
    if (!ok) {
        platform::log_error("rdm:the unanswered review entry is unreadable and is dropped");
        store().remove(RdmCallbackManager::kInFlightKey);
        return ordered_json::array();
    }
    return *doc;
}

// One store write: the whole queue goes, or none of it.
void save_queue(const ordered_json& queue) {
    if (queue.empty())
        store().remove(RdmCallbackManager::kInFlightKey);
    else
        store().set_string(RdmCallbackManager::kInFlightKey, platform::json::dump_compact(queue));
}

// Writes the values a settlement leaves. Absolute values, so writing them twice is writing them once.
void apply_after(const ordered_json& after) {
    if (auto d = after.find("doubles"); d != after.end() && d->is_object())
        for (const auto& [name, v] : d->items())
            if (v.is_number()) RdmStore::SetDouble(name, v.get<double>());
    if (auto t = after.find("strings"); t != after.end() && t->is_object())
        for (const auto& [name, v] : t->items())
            if (v.is_string()) RdmStore::SetString(name, v.get<std::string>());
}

// The credits kept with an order (or an unsettled entry); malformed ones are logged and skipped.
std::vector<std::pair<std::string, std::pair<double, bool>>> credits_of(const ordered_json& record) {
    std::vector<std::pair<std::string, std::pair<double, bool>>> out;
    auto list = record.find("credits");
    if (list == record.end()) return out;
    if (!list->is_array()) {
        platform::log_error("rdm:the credits of a kept review order are not a list and are not paid");
        return out;
    }
    for (const auto& c : *list) {
        if (!c.is_object() || !c.contains("currency") || !c["currency"].is_string() || !c.contains("value") ||
            !c["value"].is_number() || !std::isfinite(c["value"].get<double>()) || c["value"].get<double>() <= 0) {
            platform::log_errorf("rdm:a credit of a kept review order is unreadable and is not paid: {}",
                                 platform::json::dump_compact(c));
            continue;
        }
        out.push_back({c["currency"].get<std::string>(), {c["value"].get<double>(), c.value("rand", false)}});
    }
    return out;
}

bool has_review_id(const std::string& id) {
    const std::string ids = "," + RdmStore::GetString("review_ids", "") + ",";
    return ids.find("," + id + ",") != std::string::npos;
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

bool RdmCallbackManager::IsDefiniteRefusal(int64_t httpStatus) {
    return httpStatus >= 300 && httpStatus < 500 && httpStatus != 408 && httpStatus != 429;
}

void RdmCallbackManager::SendReviewByItem(const std::string& email, const std::string& account, const RdmItem& item,
                                          ReviewSuccessDelegate success, ReviewFailDelegate fail,
                                          const std::vector<ReviewCredit>& credits) {
    SendOrder(email, account, item, false, std::move(success), std::move(fail), credits);
}

void RdmCallbackManager::SendReviewWithAllAmount(const std::string& email, const std::string& account,
                                                 const std::string& currency, ReviewSuccessDelegate success,
                                                 ReviewFailDelegate fail) {
    RdmItem item;
    item.currency = currency;
    item.name = "AllAmount";
    item.value = rdmSdk.achievementManager->GetCash(currency);
    SendOrder(email, account, item, true, std::move(success), std::move(fail), {});
}

void RdmCallbackManager::SendOrder(const std::string& email, const std::string& account, const RdmItem& item,
                                   bool allAmount, ReviewSuccessDelegate success, ReviewFailDelegate fail,
                                   const std::vector<ReviewCredit>& credits) {
    ordered_json queue = load_queue();
    const std::string key = item.currency + "/" + item.name;
    for (const auto& r : queue)
        if (r.value("key", "") == key) {
            // The same offer twice before its answer is a repeated tap, not a second purchase.
            platform::log_warnf("rdm:review order for {} {} refused: the same order is not answered yet",
                                item.currency, item.name);
            if (fail) fail(-1, "a review order for this item is already in flight");
            return;
        }
    if (!queue.empty())
        platform::log_infof("rdm:review order for {} {} waits behind {} earlier order(s)", item.currency, item.name,
                            queue.size());
    ordered_json record = ordered_json::object();
    record["key"] = key;
    record["state"] = "waiting";
    record["currency"] = item.currency;
    record["itemName"] = item.name;
    record["itemValue"] = number(item.value);
    record["allAmount"] = allAmount;
    if (!credits.empty()) {
        ordered_json list = ordered_json::array();
        for (const ReviewCredit& c : credits) {
            // Asserted: a credit is built by the game from its own reward rule, not from outside data.
            assert(!c.currency.empty() && std::isfinite(c.value) && c.value > 0);
            list.push_back({{"currency", c.currency},
                            {"value", number(c.value)},
                            {"rand", c.coinRuleType == CoinRuleType::Rand}});
        }
        record["credits"] = std::move(list);
    }
    record["email"] = email;
    record["account"] = account;
    queue.push_back(std::move(record));
    // Kept before it leaves: a kill from here on finds the order to send.
    save_queue(queue);
    store().save();
    callbacks_[key] = Callbacks{std::move(success), std::move(fail)};
    Pump();
}

// Sends the oldest order unless one is out or waits for its next try. A waiting order gets its
// document now, from the balance the orders before it left.
void RdmCallbackManager::Pump() {
    if (posting_ || rdmSdk.is_invoking(kResendTimer)) return;
    ordered_json queue = load_queue();
    if (queue.empty()) {
        reviewItem.reset();
        return;
    }
    ordered_json& head = queue[0];
    const std::string state = head["state"].get<std::string>();
    RdmItem item;
    item.currency = head["currency"].get<std::string>();
    item.name = head.value("itemName", "");
    item.value = head["itemValue"].get<double>();
    if (state == "waiting") {
        RdmAchievementManager& counters = *rdmSdk.achievementManager;
        double amount = counters.GetCash(item.currency);
        if (const double held = UnsettledValue(item.currency); held > 0) {
            // An earlier order may have been paid: the server must not see that value again.
            amount = std::max(0.0, amount - held);
            platform::log_warnf("rdm:review order for {} {}: {} of the balance is held by an unsettled order",
                                item.currency, item.name, RdmBase::DoubleToStirng(held));
        }
        if (head.value("allAmount", false)) {
            item.value = amount;  // the whole balance as it is when the order leaves
            head["itemValue"] = number(amount);
        }
        const std::string email = head.value("email", "");
        const std::string account = head.value("account", "");
        const RdmAchievements achievements = counters.GetAllAchievement();
        const std::string package = RdmSdk::PackageName();
        const std::string body =
            BuildReviewBody(rdmSdk.initInfo, package, amount, account, email, item, achievements);
        if (RdmBase::IsDebug()) {
            RdmBase::Log(RdmSdk::CASH_URL() + " : " +
                         BuildReviewBody(rdmSdk.initInfo, package, amount, RdmBase::MaskAccount(account),
                                         RdmBase::MaskAccount(email), item, achievements));
        }
        head["state"] = "sent";
        head["body"] = body;
        head.erase("email");
        head.erase("account");
        save_queue(queue);
        store().save();
    } else if (state == "sent") {
        if (!head.contains("body") || !head["body"].is_string()) {
            platform::log_errorf("rdm:the kept review order for {} {} has no document and is dropped", item.currency,
                                 item.name);
            queue.erase(queue.begin());
            save_queue(queue);
            return Pump();
        }
        platform::log_infof("rdm:the review order for {} {} had no answer; sending it again", item.currency,
                            item.name);
    } else if (state == "applying" || state == "deducting") {
        // A settlement is finished when the client object starts, before anything is sent.
        FinishInterruptedDeduction();
        return Pump();
    } else {
        platform::log_errorf("rdm:the kept review order for {} {} is in an unknown state \"{}\" and is dropped",
                             item.currency, item.name, state);
        queue.erase(queue.begin());
        save_queue(queue);
        return Pump();
    }
    reviewItem = item;
    auto cb = callbacks_.find(head["key"].get<std::string>());
    if (cb != callbacks_.end()) {
        reviewSuccess = std::move(cb->second.success);
        reviewFail = std::move(cb->second.fail);
        callbacks_.erase(cb);
    }
    posting_ = true;
    Post(head["body"].get<std::string>());
}

void RdmCallbackManager::Post(const std::string& body) {
    if (const RdmReviewTransport& transport = RdmSdk::State().reviewTransport) {
        // Offline: the document stops at the wire; the in-process server answers at once.
        std::optional<std::string> reply = transport(body);
        posting_ = false;
        return OnReply(std::move(reply));
    }
    if (!RdmBase::AesEncryptorBase64(body, RdmSdk::AES_SECRET())) {
        // Nothing can leave the device, now or later: a definite failure.
        RdmBase::LogAlways("rdm: http request failed");
        RdmBase::LogAlways("rdm:the request body could not be encrypted");
        posting_ = false;
        return Drop(false, {}, 0, 0, "the request body could not be encrypted");
    }
    RdmBase::HttpPostJson(
        http_, RdmSdk::CASH_URL(), body, RdmSdk::AES_SECRET(),
        [this](std::optional<std::string> text) {
            posting_ = false;
            OnReply(std::move(text));
        },
        [this](int64_t code, const std::string& msg) {
            posting_ = false;
            OnTransportFailure(code, msg);
        });
}

void RdmCallbackManager::OnTransportFailure(int64_t code, const std::string& msg) {
    if (IsDefiniteRefusal(code)) return Drop(false, {}, 0, code, msg);
    // The server may have stored the order before the answer was lost: the same document goes
    // again, until it gets an answer. Nothing is reported yet.
    ++failures_;
    const double wait = std::min(kResendMaxSeconds, kResendSeconds * std::pow(2.0, std::min(failures_ - 1, 10)));
    platform::log_warnf("rdm:review order for {} {} got no definite answer ({} {}); it is kept and sent again in {} s",
                        reviewItem ? reviewItem->currency : "", reviewItem ? reviewItem->name : "", code, msg, wait);
    rdmSdk.invoke(kResendTimer, wait, [this] { Pump(); });
}

bool RdmCallbackManager::HasInFlight() { return store().has(kInFlightKey); }

size_t RdmCallbackManager::QueuedOrders() { return load_queue().size(); }

bool RdmCallbackManager::ResendInFlight(ReviewSuccessDelegate success, ReviewFailDelegate fail) {
    if (posting_) return false;
    const ordered_json queue = load_queue();
    if (queue.empty()) return false;
    Callbacks& cb = callbacks_[queue[0]["key"].get<std::string>()];
    if (!cb.success && !cb.fail) cb = Callbacks{std::move(success), std::move(fail)};
    rdmSdk.cancel_invoke(kResendTimer);
    Pump();
    return posting_;
}

void RdmCallbackManager::FinishInterruptedDeduction() {
    ordered_json queue = load_queue();
    if (queue.empty()) return;
    ordered_json& head = queue[0];
    const std::string state = head["state"].get<std::string>();
    const std::string currency = head["currency"].get<std::string>();
    const std::string reviewId = head.value("reviewId", "");
    if (state == "applying") {
        apply_after(head.value("after", ordered_json::object()));
        platform::log_infof("rdm:the settlement of the review order for {} {}{} was cut short; finished now", currency,
                            head.value("itemName", ""), reviewId.empty() ? "" : " (" + reviewId + ")");
    } else if (state == "deducting") {
        // An earlier build's record: the balance before the deduction tells whether it was made.
        RdmAchievementManager& counters = *rdmSdk.achievementManager;
        const double value = head["itemValue"].get<double>();
        const bool undone = head.contains("before") && head["before"].is_number() &&
                            counters.GetCash(currency) == head["before"].get<double>();
        if (undone) counters.SubCash(currency, value);
        if (!reviewId.empty() && !has_review_id(reviewId)) counters.SaveReviewID(reviewId);
        platform::log_infof("rdm:review order {} was accepted before the last run ended; {}", reviewId,
                            undone ? "its value is deducted now" : "its value had been deducted");
    } else {
        return;
    }
    queue.erase(queue.begin());
    save_queue(queue);
    RdmStore::Save();
}

void RdmCallbackManager::OnReply(std::optional<std::string> text) {
    auto bad = [&](const std::string& why) {
        KeepUnsettled(why);
        Drop(false, {}, 0, -1, "the review reply is not usable: " + why);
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
        // A refusal: the server stored nothing.
        std::string msg;
        if (auto m = doc->find("msg"); m != doc->end() && m->is_string()) msg = m->get<std::string>();
        RdmBase::Log("review is not pass right now. reason:" + msg);
        return Drop(false, {}, 0, -1, "review is not pass right now." + msg);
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
    Accept(id->get<std::string>(), static_cast<int32_t>(ts->get<int64_t>()));
}

void RdmCallbackManager::Accept(const std::string& reviewId, int32_t timestamp) {
    ordered_json queue = load_queue();
    if (queue.empty() || queue[0]["state"] != "sent") {
        platform::log_errorf("rdm:review {} accepted, but its order is no longer kept; nothing is deducted", reviewId);
        return Done(true, reviewId, timestamp, 0, {});
    }
    ordered_json& head = queue[0];
    if (has_review_id(reviewId)) {
        // The server took this order for a repeat of one this device has already settled (its
        // balance came back to the same value within the server's window): no new order exists, so
        // nothing is deducted and the caller hears a failure, not a second success.
        platform::log_errorf("rdm:review {} was already recorded; nothing is deducted again", reviewId);
        return Drop(false, {}, 0, -1, "the server answered with the earlier order " + reviewId);
    }
    // Accepted: the balance goes down only now. What the settlement leaves behind (balances, the
    // review id, the unsettled orders it settles) is written as one entry first, then applied: a
    // kill in between is finished by the next start with the same values.
    RdmAchievementManager& counters = *rdmSdk.achievementManager;
    std::map<std::string, std::pair<double, double>> balances;  // currency: total, rand
    std::vector<std::string> lines;
    auto take = [&](const std::string& currency, double value) {
        auto [it, fresh] = balances.try_emplace(currency, counters.GetCash(currency), counters.GetRandCash(currency));
        it->second.first -= value;
        it->second.second = std::max(0.0, it->second.second - value);
        lines.push_back("subing cash  add:" + RdmBase::DoubleToStirng(value) + " total  now:" +
                        RdmBase::DoubleToStirng(it->second.first) + " rand now:" +
                        RdmBase::DoubleToStirng(it->second.second));
    };
    // What the order bought is paid in the same settlement as its price.
    auto give = [&](const std::string& currency, double value, bool rand) {
        auto [it, fresh] = balances.try_emplace(currency, counters.GetCash(currency), counters.GetRandCash(currency));
        it->second.first += value;
        if (rand) it->second.second += value;
        lines.push_back("adding cash for review " + reviewId + " add:" + RdmBase::DoubleToStirng(value) + " " +
                        currency + " total now:" + RdmBase::DoubleToStirng(it->second.first));
    };
    take(head["currency"].get<std::string>(), head["itemValue"].get<double>());
    for (const auto& [currency, c] : credits_of(head)) give(currency, c.first, c.second);
    ordered_json strings = ordered_json::object();
    strings["review_ids"] = RdmStore::GetString("review_ids", "") + "," + reviewId;
    // The server accepted an order whose amount left the held values out: the held orders are taken
    // as paid, as the server saw them.
    const ordered_json held = unsettled_orders();
    for (const auto& o : held) {
        if (!o.is_object() || !o.contains("itemValue") || !o["itemValue"].is_number()) continue;
        take(o.value("currency", ""), o["itemValue"].get<double>());
        for (const auto& [currency, c] : credits_of(o)) give(currency, c.first, c.second);
        platform::log_infof("rdm:unsettled review order for {} {} settled: {} deducted", o.value("currency", ""),
                            o.value("itemName", ""), RdmBase::DoubleToStirng(o["itemValue"].get<double>()));
    }
    if (!held.empty()) strings[kUnsettledKey] = "";
    ordered_json doubles = ordered_json::object();
    for (const auto& [currency, v] : balances) {
        doubles["cash_amount_" + currency] = v.first;
        doubles["rand_cash_amount_" + currency] = v.second;
    }
    head["state"] = "applying";
    head["reviewId"] = reviewId;
    head["after"] = ordered_json{{"doubles", std::move(doubles)}, {"strings", std::move(strings)}};
    head.erase("body");
    save_queue(queue);
    apply_after(head["after"]);
    for (const auto& line : lines) RdmBase::Log(line);
    Drop(true, reviewId, timestamp, 0, {});
}

void RdmCallbackManager::KeepUnsettled(const std::string& why) {
    ordered_json queue = load_queue();
    if (queue.empty()) return;
    ordered_json& head = queue[0];
    // The exchange itself succeeded, so the server may well have stored the order: losing track of
    // it would let the player withdraw the same balance twice.
    platform::log_errorf("rdm:review order for {} {} (value {}) got an unusable reply ({}); it may have been "
                         "accepted, so its value is held until the next accepted answer",
                         head["currency"].get<std::string>(), head.value("itemName", ""),
                         RdmBase::DoubleToStirng(head["itemValue"].get<double>()), why);
    ordered_json orders = unsettled_orders();
    ordered_json o = ordered_json::object();
    o["currency"] = head["currency"];
    o["itemName"] = head.value("itemName", "");
    o["itemValue"] = head["itemValue"];
    // What the order bought is paid if the order turns out paid.
    if (head.contains("credits")) o["credits"] = head["credits"];
    orders.push_back(std::move(o));
    // Held and no longer kept, in one step: from here on the held value stands for it.
    head["state"] = "applying";
    head["after"] = ordered_json{{"strings", {{std::string(kUnsettledKey), platform::json::dump_compact(orders)}}}};
    head.erase("body");
    save_queue(queue);
    apply_after(head["after"]);
}

// The head order has its definite answer: it leaves the queue, its callback runs, the next goes.
void RdmCallbackManager::Drop(bool ok, const std::string& id, int32_t ts, int64_t code, const std::string& msg) {
    ordered_json queue = load_queue();
    if (!queue.empty()) queue.erase(queue.begin());
    save_queue(queue);
    RdmStore::Save();
    failures_ = 0;
    Done(ok, id, ts, code, msg);
    Pump();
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
