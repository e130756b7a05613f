#pragma once
// Small helpers for the redeem tests: counters as plain values, a scripted random source, a
// settable clock, and a log captured per test.

#include <chrono>
#include <deque>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "platform/log/log.hpp"
#include "redeem/rdm_counters.hpp"
#include "redeem/rdm_rule_context.hpp"

namespace redeem_test {

/// Counters held as plain values; what the client's store would report.
struct ValueCounters final : RdmNS::RdmCounters {
    std::map<std::string, double> cash;
    std::map<std::string, double> randCash;
    int activeDay = 0;
    int level = 0;
    int showAdNumber = 0;

    double GetCash(const std::string& c) const override {
        auto it = cash.find(c);
        return it == cash.end() ? 0.0 : it->second;
    }
    double GetRandCash(const std::string& c) const override {
        auto it = randCash.find(c);
        return it == randCash.end() ? 0.0 : it->second;
    }
    int GetActiveDay() const override { return activeDay; }
    int GetLevel() const override { return level; }
    int GetShowAdNumber() const override { return showAdNumber; }
};

/// Returns queued draws in order; fails the test when a draw is not scripted.
struct ScriptedRandom final : RdmNS::RdmRandom {
    std::deque<double> doubles;
    std::deque<int> ints;
    double NextDouble() override {
        if (doubles.empty()) {
            ADD_FAILURE() << "unscripted NextDouble";
            return 0.0;
        }
        double v = doubles.front();
        doubles.pop_front();
        return v;
    }
    int NextInt(int lo, int hi) override {
        EXPECT_EQ(lo, 0);
        EXPECT_EQ(hi, 100);
        if (ints.empty()) {
            ADD_FAILURE() << "unscripted NextInt";
            return 0;
        }
        int v = ints.front();
        ints.pop_front();
        return v;
    }
};

/// A wall clock the test sets.
struct ManualClock final : RdmNS::RdmClock {
    std::chrono::system_clock::time_point now{std::chrono::seconds{1'700'000'000}};
    std::chrono::system_clock::time_point Now() const override { return now; }
    void advance(std::chrono::seconds s) { now += s; }
};

/// Installs a fresh, silent log for the test's lifetime and searches it.
class CapturedLog {
public:
    CapturedLog() { platform::install_log(&log_); }
    ~CapturedLog() { platform::install_log(nullptr); }
    CapturedLog(const CapturedLog&) = delete;
    CapturedLog& operator=(const CapturedLog&) = delete;

    /// Texts of every line so far.
    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        for (auto& l : log_.since(0)) out.push_back(l.text);
        return out;
    }
    /// True when a line equals `text` exactly.
    bool has_line(std::string_view text) const {
        for (auto& l : log_.since(0))
            if (l.text == text) return true;
        return false;
    }
    /// True when some line contains `text`.
    bool contains(std::string_view text) const { return !log_.since(0, text).empty(); }
    /// Forgets nothing, but marks a point: later `contains_since` ignores earlier lines.
    uint64_t mark() const { return log_.last_seq(); }
    bool contains_since(uint64_t mark, std::string_view text) const { return !log_.since(mark, text).empty(); }

private:
    platform::Log log_{std::nullopt, false};
};

}  // namespace redeem_test
