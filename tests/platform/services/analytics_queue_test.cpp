// The event queue on its own: what a reopened database still holds.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "platform/services/analytics_queue.hpp"
#include "support/temp_dir.hpp"

namespace platform {
namespace {

using Json = json::ordered_json;

TEST(AnalyticsQueueTest, EventsAndTheInstallationIdOutliveTheProcessUntilAcknowledged) {
    testing_support::TempDir dir("velmora-queue");
    std::string installation;
    {
        auto q = AnalyticsQueue::open(dir.path() / "a.db", 7);
        ASSERT_TRUE(q);
        installation = q->installation_id();
        EXPECT_EQ(installation.size(), 32u);
        EXPECT_EQ(q->append("C_Play", Json::object(), 100), 1);
        EXPECT_EQ(q->append("C_Ad_showAdAnyway", Json{{"ad_scenes", "Game"}, {"ad_position", "C_Replay"}}, 200), 2);
        EXPECT_EQ(q->append("C_Start", Json{{"n", 3}}, 300), 3);
        ASSERT_TRUE(q->mark_acked({1}));
    }
    auto q = AnalyticsQueue::open(dir.path() / "a.db", 99);
    ASSERT_TRUE(q);
    EXPECT_EQ(q->installation_id(), installation);
    auto pending = q->pending(10);
    ASSERT_EQ(pending.size(), 2u);
    EXPECT_EQ(pending[0].seq, 2);
    EXPECT_EQ(pending[0].params, (Json{{"ad_scenes", "Game"}, {"ad_position", "C_Replay"}}));
    EXPECT_EQ(pending[1].params["n"], 3);
    auto all = q->since(0);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_TRUE(all[0].acked);
    EXPECT_FALSE(all[1].acked);
    // Sequence numbers go on after the reopen: they are the event ids the collector dedupes on.
    EXPECT_EQ(q->append("C_Play", Json::object(), 400), 4);
}

mode_t mode_of(const std::filesystem::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? st.st_mode & 0777 : 0;
}

// What the player did is the player's only: a new queue is owner-only, and one an older build left
// readable by others (the database and its log) is narrowed when opened, with its events kept.
TEST(AnalyticsQueueTest, TheDatabaseIsOwnerOnlyAndAnOlderReadableOneIsNarrowed) {
    testing_support::TempDir dir("velmora-queue-mode");
    const auto path = dir.path() / "analytics.db";
    {
        auto q = AnalyticsQueue::open(path, 1);
        ASSERT_TRUE(q);
        EXPECT_EQ(mode_of(path), 0600u);
        EXPECT_EQ(q->append("C_Play", Json::object(), 100), 1);
    }
    auto wal = path;
    wal += "-wal";
    if (mode_of(wal) == 0) std::ofstream(wal.string()).flush();  // an old build's log left beside it
    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
    ASSERT_EQ(::chmod(wal.c_str(), 0644), 0);
    auto q = AnalyticsQueue::open(path, 1);
    ASSERT_TRUE(q);
    EXPECT_EQ(mode_of(path), 0600u);
    EXPECT_EQ(mode_of(wal), 0600u);
    EXPECT_EQ(q->since(0).size(), 1u);
}

}  // namespace
}  // namespace platform
