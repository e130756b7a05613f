// velmora-cluster-orders: drives a deployment of several economy servers behind a load balancer
// (scripts/test-cluster starts one) with thousands of concurrent orders and analytics batches, each
// sent more than once, kills one server process part-way, and then checks the shared database:
// every order exactly once, under the review id its senders were given, and every event once.
//
// Usage: velmora-cluster-orders URL DATABASE_URI ORDERS KILL_PID
// (as many analytics batches of kEventsPerBatch events as ORDERS / 5, from kEventDevices devices)
// Exit status 0 when every check holds; the first failures are printed.
//    or: velmora-cluster-orders config URL
// prints the configuration document the server at URL answers the game "velmora" with (exit 1 when
// it does not answer one).

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/crypto/aes128.hpp"
#include "platform/http/http_client.hpp"
#include "platform/log/log.hpp"
#include "server/order_store.hpp"
#include "server/redeem_server.hpp"

using json = nlohmann::ordered_json;

namespace {

const std::string kKey(server::kBundledSharedKey);
constexpr int kInFlight = 200;
constexpr int kTriesPerSend = 8;

constexpr int kEventsPerBatch = 10;
constexpr int kEventDevices = 40;

struct Send {
    int order = 0;  // the order's number, or the batch's
    bool batch = false;
    int tries = 0;
    std::chrono::steady_clock::time_point not_before{};  // a retry waits out its back-off
};

std::string event_device(int batch) { return "cluster-ev-" + std::to_string(batch % kEventDevices); }
std::string event_id(int batch, int k) { return "b" + std::to_string(batch) + "-" + std::to_string(k); }

std::string batch_body(int b) {
    json events = json::array();
    for (int k = 0; k < kEventsPerBatch; ++k)
        events.push_back({{"id", event_id(b, k)},
                          {"name", "C_Play"},
                          {"time", 1700000000000 + k},
                          {"params", {{"level", std::to_string(b)}}}});
    return json{{"deviceId", event_device(b)}, {"events", events}}.dump();
}

// Two store instances (as two server processes) store the same batches at once: each event once.
bool concurrent_stores_keep_events_once(const std::string& uri) {
    auto one = server::OrderStore::open(uri), two = server::OrderStore::open(uri);
    if (!one || !two) return false;
    const size_t before = one->events().count();
    auto send = [](server::EventStore& s, bool& ok) {
        ok = true;
        for (int b = 0; b < 50; ++b) {
            std::vector<server::CollectedEvent> batch;
            for (int k = 0; k < 20; ++k)
                batch.push_back({"s" + std::to_string(b) + "-" + std::to_string(k), "store-race", "level_end",
                                 "{\"level\":\"3\"}", 1, 2});
            ok = ok && s.store(batch).has_value();
        }
    };
    bool a = false, b = false;
    std::thread ta([&] { send(one->events(), a); });
    std::thread tb([&] { send(two->events(), b); });
    ta.join();
    tb.join();
    const size_t after = one->events().count();
    if (!a || !b || after != before + 1000) {
        std::fprintf(stderr, "two stores racing on the same batches: %zu new events, 1000 expected (%s)\n",
                     after - before, a && b ? "all stored" : "a store failed");
        return false;
    }
    return true;
}

std::string order_body(int i) {
    json r = {{"gameId", "velmora"},
              {"packageName", "com.example.velmora"},
              {"system", "android"},
              {"deviceId", "cluster-" + std::to_string(i)},
              {"idfa", "idfa"},
              {"cashInfo",
               {{"amount", 25.0},
                {"paypalAccount", "p@example.com"},
                {"email", "p@example.com"},
                {"itemName", "PayPal $10"},
                {"itemValue", 10.0},
                {"itemCurrency", "PayPal"}}},
              {"achievement", {{"RDM_show_ad_number", "40"}}}};
    return *platform::crypto::aes_encrypt_base64(r.dump(), kKey);
}

// One configuration exchange, as a game makes it; the decrypted document on standard output.
int print_config(const std::string& base_url) {
    const json request = {{"gameId", "velmora"}, {"system", "android"},    {"packageName", "com.example.velmora"},
                          {"deviceId", "cluster-config"}, {"idfa", "idfa"}, {"channel", "organic"},
                          {"appVersion", "1.0.0"}};
    platform::HttpClient client;
    std::optional<std::string> document;
    client.post(base_url + "/mulitConfigV2_1", *platform::crypto::aes_encrypt_base64(request.dump(), kKey),
                {{"Content-Type", "text/plain"}}, platform::HttpOptions{.timeout_s = 10},
                [&](const platform::HttpResponse& r) {
                    if (r.ok()) document = platform::crypto::aes_decrypt_base64(r.body, kKey);
                    else std::fprintf(stderr, "configuration exchange: status %ld %s\n", r.status, r.error.c_str());
                });
    client.wait_all(15);
    client.poll();
    if (!document) return 1;
    std::printf("%s\n", document->c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "config") {
        platform::QuietLog quiet;
        return print_config(argv[2]);
    }
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s URL DATABASE_URI ORDERS KILL_PID\n", argv[0]);
        return 2;
    }
    const std::string url = std::string(argv[1]) + "/submitV2_1";
    const int orders = std::stoi(argv[3]);
    const pid_t victim = static_cast<pid_t>(std::stol(argv[4]));
    platform::QuietLog quiet;

    // Every order goes out twice, the copy a little later (a retry) and every fifth a third time
    // (a replay of a captured body); the sends are interleaved so copies meet different servers.
    // An analytics batch goes along with every fifth order, sent as often as the order.
    const int batches = orders / 5;
    std::vector<Send> queue;
    for (int copy = 0; copy < 2; ++copy)
        for (int i = 0; i < orders; ++i) {
            queue.push_back({i, false, 0});
            if (i % 5 == 0 && i / 5 < batches) queue.push_back({i / 5, true, 0});
        }
    for (int i = 0; i < orders; i += 5) {
        queue.push_back({i, false, 0});
        if (i / 5 < batches) queue.push_back({i / 5, true, 0});
    }
    std::vector<std::string> bodies, batch_bodies;
    for (int i = 0; i < orders; ++i) bodies.push_back(order_body(i));
    for (int b = 0; b < batches; ++b) batch_bodies.push_back(batch_body(b));
    const std::string collect_url = std::string(argv[1]) + "/collect";
    std::map<int, int> acked;  // batch -> answers that acknowledged every one of its events

    std::map<int, std::set<std::string>> ids;  // order -> review ids its senders were given
    int failures = 0, answered = 0, retried = 0;
    bool killed = false;
    platform::HttpClient client;
    size_t next = 0;
    int in_flight = 0;
    std::vector<Send> again;
    auto retry = [&](Send s, const platform::HttpResponse& r, const std::string& detail) {
        if (++s.tries < kTriesPerSend) {
            ++retried;  // the same body again: the servers make it the same order, the same events
            // Back off as a real client would (0.1 s doubling to 2 s): right after a kill the balancer
            // answers 503 until its health check has marked the server down, and eight immediate
            // tries can all land in that half second.
            s.not_before = std::chrono::steady_clock::now() +
                           std::chrono::milliseconds(std::min(2000, 100 << std::min(s.tries - 1, 5)));
            again.push_back(s);
        } else {
            ++failures;
            if (failures < 10)
                std::fprintf(stderr, "%s %d failed: status %ld %s %s\n", s.batch ? "batch" : "order", s.order,
                             r.status, r.error.c_str(), detail.c_str());
        }
    };
    auto launch = [&](Send s) {
        ++in_flight;
        if (s.batch) {
            client.post(collect_url, batch_bodies[size_t(s.order)], {{"Content-Type", "application/json"}},
                        platform::HttpOptions{.timeout_s = 15}, [&, s](const platform::HttpResponse& r) {
                            --in_flight;
                            json doc = r.ok() ? json::parse(r.body, nullptr, false) : json();
                            json want = json::array();
                            for (int k = 0; k < kEventsPerBatch; ++k) want.push_back(event_id(s.order, k));
                            if (doc.is_object() && doc.contains("acked") && doc["acked"] == want) ++acked[s.order];
                            else retry(s, r, r.body);
                        });
            return;
        }
        client.post(url, bodies[size_t(s.order)], {{"Content-Type", "text/plain"}},
                    platform::HttpOptions{.timeout_s = 15}, [&, s](const platform::HttpResponse& r) {
                        --in_flight;
                        auto plain = r.ok() ? platform::crypto::aes_decrypt_base64(r.body, kKey) : std::nullopt;
                        json doc = plain ? json::parse(*plain, nullptr, false) : json();
                        if (doc.is_object() && doc.value("isSuccess", false)) {
                            ids[s.order].insert(doc["data"]["reviewId"].get<std::string>());
                            ++answered;
                        } else {
                            retry(s, r, plain ? *plain : std::string());
                        }
                    });
    };
    while (next < queue.size() || in_flight > 0 || !again.empty()) {
        while (in_flight < kInFlight) {
            const auto now = std::chrono::steady_clock::now();
            auto due = std::find_if(again.begin(), again.end(), [&](const Send& a) { return a.not_before <= now; });
            if (due != again.end()) {
                const Send s = *due;
                again.erase(due);
                launch(s);
            } else if (next < queue.size()) {
                launch(queue[next++]);
            } else {
                break;
            }
        }
        client.wait_all(0.01);
        client.poll();
        if (!killed && answered >= orders / 2) {
            std::fprintf(stderr, "killing server process %d after %d answers\n", int(victim), answered);
            ::kill(victim, SIGKILL);
            killed = true;
        }
    }

    int bad = failures;
    std::set<std::string> all_ids;
    for (int i = 0; i < orders; ++i) {
        const auto& got = ids[i];
        if (got.size() != 1) {
            if (++bad < 10) std::fprintf(stderr, "order %d was given %zu review ids\n", i, got.size());
            continue;
        }
        all_ids.insert(*got.begin());
    }
    auto store = server::OrderStore::open(argv[2]);
    if (!store) {
        std::fprintf(stderr, "cannot open the database\n");
        return 1;
    }
    // Every batch was acknowledged, and every event is in the table once.
    {
        std::map<std::pair<std::string, std::string>, int> seen;
        for (const auto& e : store->events().all()) ++seen[{e.device_id, e.id}];
        int events_ok = 0;
        for (int bt = 0; bt < batches; ++bt) {
            if (acked[bt] == 0 && ++bad < 10) std::fprintf(stderr, "batch %d was never acknowledged\n", bt);
            for (int k = 0; k < kEventsPerBatch; ++k) {
                const int n = seen[{event_device(bt), event_id(bt, k)}];
                if (n == 1) ++events_ok;
                else if (++bad < 10) std::fprintf(stderr, "event %s is stored %d times\n", event_id(bt, k).c_str(), n);
            }
        }
        size_t cluster_events = 0;
        for (const auto& [key, n] : seen) cluster_events += key.first.starts_with("cluster-ev-") ? size_t(n) : 0;
        if (cluster_events != size_t(batches * kEventsPerBatch)) {
            ++bad;
            std::fprintf(stderr, "%zu events of the cluster's devices stored, %d sent\n", cluster_events,
                         batches * kEventsPerBatch);
        }
        std::printf("cluster events: %d batches of %d, %d events stored once each\n", batches, kEventsPerBatch,
                    events_ok);
    }
    if (!concurrent_stores_keep_events_once(argv[2])) ++bad;
    const auto stored = store->all();
    std::map<std::string, int> per_device;
    std::set<std::string> stored_ids;
    for (const auto& o : stored) {
        ++per_device[o.fields.device_id];
        stored_ids.insert(o.review_id);
    }
    for (int i = 0; i < orders; ++i)
        if (per_device["cluster-" + std::to_string(i)] != 1) {
            if (++bad < 10) std::fprintf(stderr, "order %d is stored %d times\n", i, per_device["cluster-" + std::to_string(i)]);
        }
    if (stored.size() != size_t(orders) || stored_ids != all_ids) {
        ++bad;
        std::fprintf(stderr, "%zu orders stored, %zu distinct ids answered; the sets %s\n", stored.size(),
                     all_ids.size(), stored_ids == all_ids ? "match" : "differ");
    }
    std::printf("cluster orders: %d orders, %zu sends, %d retried, %zu stored, killed a server: %s, %s\n", orders,
                queue.size(), retried, stored.size(), killed ? "yes" : "no", bad ? "FAILED" : "every order once");
    return bad == 0 && killed ? 0 : 1;
}
