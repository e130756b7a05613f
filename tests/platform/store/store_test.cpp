#include <csignal>
#include <cstdio>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/store/store.hpp"
#include "support/test_context.hpp"

using namespace platform;
using testing_support::TempDir;

namespace {

TEST(StoreTest, ValuesTypesAndDefaults) {
    TempDir dir;
    Store s(dir / "store.db");
    EXPECT_EQ(s.get_int("Missing"), 0);
    EXPECT_EQ(s.get_int("Missing", -1), -1);
    EXPECT_EQ(s.get_float("Missing"), 0.0f);
    EXPECT_EQ(s.get_string("Missing"), "");
    EXPECT_FALSE(s.has("Missing"));
    s.remove("Missing");  // no effect, no error

    s.set_int("OrvaneLevel", 12);
    s.set_float("Volume", 0.75f);
    s.set_string("SignViewDayTime", "2026-03-14 12:00:00");
    s.set_string("Empty", "");
    EXPECT_EQ(s.get_int("OrvaneLevel"), 12);
    EXPECT_EQ(s.get_float("Volume"), 0.75f);
    EXPECT_EQ(s.get_string("SignViewDayTime"), "2026-03-14 12:00:00");
    EXPECT_TRUE(s.has("Empty"));
    EXPECT_EQ(s.type_of("Volume"), StoreType::Float);
    // A value of another type reads as the default, as the game expects.
    EXPECT_EQ(s.get_int("Volume", 5), 5);
    // A write of another type replaces the value.
    s.set_string("OrvaneLevel", "x");
    EXPECT_EQ(s.get_int("OrvaneLevel", -1), -1);
    EXPECT_EQ(s.keys("S"), (std::vector<std::string>{"SignViewDayTime"}));
    s.remove_all();
    EXPECT_TRUE(s.keys().empty());
}

TEST(StoreTest, EverythingSurvivesReopeningIncludingOddKeysAndText) {
    TempDir dir;
    const std::string text = "line1\nline2\n\xE4\xBD\xA0\xE5\xA5\xBD 'quoted' \"dq\" ; DROP TABLE kv; --";
    {
        Store s(dir / "store.db");
        s.set_int("CashOutPayPal0", 2147483647);
        s.set_int("Neg", -2147483647 - 1);
        s.set_float("F", 1.0e-7f);
        s.set_string("Text", text);
        s.set_string("key with ' quote", "v");
        s.set_int("Gone", 1);
        s.remove("Gone");
    }
    Store s(dir / "store.db");
    EXPECT_EQ(s.get_int("CashOutPayPal0"), 2147483647);
    EXPECT_EQ(s.get_int("Neg"), -2147483647 - 1);
    EXPECT_EQ(s.get_float("F"), 1.0e-7f);
    EXPECT_EQ(s.get_string("Text"), text);
    EXPECT_EQ(s.get_string("key with ' quote"), "v");
    EXPECT_FALSE(s.has("Gone"));
}

TEST(StoreTest, AKilledWriterLosesNothingItHadWritten) {
    TempDir dir;
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        close(fds[0]);
        Store s(dir / "store.db");
        for (int i = 0;; ++i) {
            s.set_int("k" + std::to_string(i), i);
            s.set_string("s" + std::to_string(i), std::string(100, 'a' + i % 26));
            if (write(fds[1], &i, sizeof i) != sizeof i) _exit(1);
        }
    }
    close(fds[1]);
    int last = -1, got = 0;
    while (got < 300 && read(fds[0], &last, sizeof last) == sizeof last) ++got;
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    close(fds[0]);
    ASSERT_GE(last, 200);
    Store s(dir / "store.db");
    EXPECT_FALSE(s.recovered_from_damage());
    for (int i = 0; i <= last; ++i) {
        ASSERT_EQ(s.get_int("k" + std::to_string(i), -1), i) << "value " << i << " was acknowledged before the kill";
        ASSERT_EQ(s.get_string("s" + std::to_string(i)).size(), 100u);
    }
}

TEST(StoreTest, ADamagedFileIsSetAsideNotWiped) {
    TempDir dir;
    testing_support::write_file(dir / "store.db", std::string(8192, 'Z'));
    QuietLog quiet;
    Store s(dir / "store.db");
    EXPECT_TRUE(s.recovered_from_damage());
    bool kept = false;
    for (auto& e : std::filesystem::directory_iterator(dir.path()))
        if (e.path().filename().string().rfind("store.db.damaged-", 0) == 0) {
            kept = testing_support::read_file(e.path()) == std::string(8192, 'Z');
        }
    EXPECT_TRUE(kept) << "the damaged bytes must be kept for inspection";
    EXPECT_TRUE(s.set_int("After", 3));
    EXPECT_EQ(s.get_int("After"), 3);
}

TEST(StoreTest, ASecondHolderOfTheDataDirectoryIsRefused) {
    TempDir dir;
    std::string error;
    auto first = DataDirLock::acquire(dir.path(), &error);
    ASSERT_TRUE(first);
    auto second = DataDirLock::acquire(dir.path(), &error);
    EXPECT_FALSE(second);
    EXPECT_NE(error.find("another instance"), std::string::npos);
    first.reset();
    EXPECT_TRUE(DataDirLock::acquire(dir.path(), &error));
}

class StoreServiceTest : public testing_support::EngineTest {};

TEST_F(StoreServiceTest, TheContextsStoreSurvivesGracefulAndKilledRestarts) {
    ctx().service<Store>().set_int("Guide", 1);
    restart(true);
    EXPECT_EQ(ctx().service<Store>().get_int("Guide"), 1);
    ctx().service<Store>().set_string("After", "kill");
    restart(false);
    EXPECT_EQ(ctx().service<Store>().get_string("After"), "kill");
}

}  // namespace
