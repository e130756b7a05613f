// One encrypted exchange with the embedded economy server on loopback, as the game makes it:
// encrypt, POST through the polled client, wait, deliver, decrypt. Target: median <= 2 ms.

#include <benchmark/benchmark.h>

#include <string>

#include <nlohmann/json.hpp>

#include "platform/crypto/aes128.hpp"
#include "platform/http/http_client.hpp"
#include "platform/log/log.hpp"
#include "server/redeem_server.hpp"

namespace {

const std::string kKey(server::kBundledSharedKey);

std::string config_request() {
    return nlohmann::ordered_json{{"gameId", "velmora"}, {"system", "android"}, {"packageName", "com.example.velmora"},
                                  {"deviceId", "bench"}, {"idfa", "idfa"}, {"channel", "organic"},
                                  {"appVersion", "1.0.0"}}
        .dump();
}

std::string review_request() {
    return nlohmann::ordered_json{
        {"gameId", "velmora"}, {"packageName", "com.example.velmora"}, {"system", "android"},
        {"deviceId", "bench"}, {"idfa", "idfa"},
        {"cashInfo", {{"amount", 100.0}, {"paypalAccount", "bench@example.com"}, {"email", "bench@example.com"},
                      {"itemName", "PayPal $10"}, {"itemValue", 10.0}, {"itemCurrency", "PayPal"}}},
        {"achievement", {{"RDM_show_ad_number", "30"}}}}
        .dump();
}

void round_trip(benchmark::State& state, const std::string& path, const std::string& body) {
    platform::Log quiet_log(std::nullopt, false);  // keep per-request log lines off the terminal
    platform::install_log(&quiet_log);
    auto srv = server::RedeemServer::start({.economy_path = VELMORA_BENCH_ECONOMY});
    if (!srv) {
        state.SkipWithError("server did not start");
        platform::install_log(nullptr);
        return;
    }
    {
        platform::HttpClient client;
        const std::string url = srv->base_url() + path;
        size_t bytes = 0;
        for (auto _ : state) {
            std::string reply;
            client.post(url, *platform::crypto::aes_encrypt_base64(body, kKey), {{"Content-Type", "text/plain"}},
                        [&](const platform::HttpResponse& r) { reply = r.body; });
            client.wait_all(5);
            client.poll();
            auto plain = platform::crypto::aes_decrypt_base64(reply, kKey);
            if (!plain) {
                state.SkipWithError("exchange failed");
                break;
            }
            bytes += plain->size();
            benchmark::DoNotOptimize(plain);
        }
        state.SetBytesProcessed(int64_t(bytes));
    }
    srv.reset();
    platform::install_log(nullptr);
}

void BM_ConfigRoundTrip(benchmark::State& state) { round_trip(state, "/mulitConfigV2_1", config_request()); }
void BM_ReviewRoundTrip(benchmark::State& state) { round_trip(state, "/submitV2_1", review_request()); }

}  // namespace

BENCHMARK(BM_ConfigRoundTrip)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_ReviewRoundTrip)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

BENCHMARK_MAIN();
