#include <gtest/gtest.h>

#include "foundation/player_prefs.hpp"
#include "foundation/player_prefs_key.hpp"
#include "foundation/tool.hpp"
#include "support/test_context.hpp"

using namespace Velmora::ToolUtil;

namespace {

class PlayerPrefsTest : public testing_support::EngineTest {};

TEST_F(PlayerPrefsTest, AbsentKeysReadAsTheDefaults) {
    EXPECT_EQ(PlayerPrefs::GetInt("Guide"), 0);
    EXPECT_EQ(PlayerPrefs::GetInt("Guide", -1), -1);
    EXPECT_FLOAT_EQ(PlayerPrefs::GetFloat("Volume"), 0.0f);
    EXPECT_EQ(PlayerPrefs::GetString("SignViewDate"), "");
    EXPECT_EQ(PlayerPrefs::GetString("SignViewDate", "x"), "x");
    EXPECT_FALSE(PlayerPrefs::HasKey("Guide"));
    PlayerPrefs::DeleteKey("Guide");  // absent: no effect
    EXPECT_FALSE(PlayerPrefs::HasKey("Guide"));
}

TEST_F(PlayerPrefsTest, ValuesRoundTripAndAValueOfAnotherTypeReadsAsTheDefault) {
    EXPECT_TRUE(PlayerPrefs::SetInt("OrvaneLevel", 12));
    EXPECT_TRUE(PlayerPrefs::SetFloat("Zub-Volume", 0.75f));
    EXPECT_TRUE(PlayerPrefs::SetString(std::string("CashOut") + "PayPal" + "0", "2026-03-14 12:00:00"));
    EXPECT_EQ(PlayerPrefs::GetInt("OrvaneLevel", -1), 12);
    EXPECT_FLOAT_EQ(PlayerPrefs::GetFloat("Zub-Volume"), 0.75f);
    EXPECT_EQ(PlayerPrefs::GetString("CashOutPayPal0"), "2026-03-14 12:00:00");
    EXPECT_EQ(PlayerPrefs::GetInt("CashOutPayPal0", -1), -1);
    EXPECT_EQ(PlayerPrefs::GetString("OrvaneLevel", "d"), "d");
    EXPECT_TRUE(PlayerPrefs::SetString("OrvaneLevel", "now a string"));  // a write replaces any type
    EXPECT_EQ(PlayerPrefs::GetInt("OrvaneLevel", -1), -1);
    EXPECT_EQ(PlayerPrefs::GetString("OrvaneLevel"), "now a string");
}

TEST_F(PlayerPrefsTest, DeleteAndDeleteAll) {
    PlayerPrefs::SetInt("A", 1);
    PlayerPrefs::SetInt("B", 2);
    PlayerPrefs::DeleteKey("A");
    EXPECT_FALSE(PlayerPrefs::HasKey("A"));
    EXPECT_TRUE(PlayerPrefs::HasKey("B"));
    PlayerPrefs::DeleteAll();
    EXPECT_FALSE(PlayerPrefs::HasKey("B"));
}

TEST_F(PlayerPrefsTest, WritesSurviveAGracefulRestartAndAKill) {
    PlayerPrefs::SetInt(PlayerPrefsKey::BTC_BubbleCount, 3);
    PlayerPrefs::Save();
    restart(true);
    EXPECT_EQ(PlayerPrefs::GetInt(PlayerPrefsKey::BTC_BubbleCount), 3);
    PlayerPrefs::SetString(PlayerPrefsKey::OrderDeliveryTime, "2026-03-15 08:00:00");  // no Save
    restart(false);
    EXPECT_EQ(PlayerPrefs::GetString(PlayerPrefsKey::OrderDeliveryTime), "2026-03-15 08:00:00");
}

TEST_F(PlayerPrefsTest, KeyConstantsAreTheStoredNames) {
    const std::pair<const char*, const char*> keys[] = {
        {PlayerPrefsKey::BTC_BubbleCount, "BTC_BubbleCount"},
        {PlayerPrefsKey::CurrencyCountDownTimeleft, "CurrencyCountDownTimeleft"},
        {PlayerPrefsKey::CashShowADKeys, "CashShowADKeys"},
        {PlayerPrefsKey::SendReviewByItemTime, "SendReviewByItemTime"},
        {PlayerPrefsKey::CashOutSignViewDay, "CashOutSignViewDay"},
        {PlayerPrefsKey::IPhone12RdmItem, "IPhone12RdmItem"},
        {PlayerPrefsKey::OrderDeliveryTime, "OrderDeliveryTime"},
        {PlayerPrefsKey::OrderDeliveryShowAD, "OrderDeliveryShowAD"},
        {PlayerPrefsKey::CurrencyOrderRequestTime, "CurrencyOrderRequestTime"},
        {PlayerPrefsKey::CurrencyOrderRequestAdCount, "CurrencyOrderRequestAdCount"},
        {PlayerPrefsKey::CashOuTActivityBeginKey, "CashOuTActivityBeginKey"},
    };
    for (auto [k, v] : keys) EXPECT_STREQ(k, v);
}

// --- string lists in the store ------------------------------------------------------------------

TEST_F(PlayerPrefsTest, StringArraysRoundTripKeepingEmptyPieces) {
    using V = std::vector<std::string>;
    struct Case {
        V in;
        char sep;
        std::string stored;
    };
    const Case cases[] = {
        {{"a", "", "b"}, '\n', "a\n\nb"},
        {{""}, '\n', ""},
        {{"", ""}, '\n', "\n"},
        {{"x"}, '\n', "x"},
        {{"PayPal", "Amazon", "BTC"}, ',', "PayPal,Amazon,BTC"},
        {{"a b", "c\nd"}, ',', "a b,c\nd"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        ASSERT_TRUE(Tool::SetStringArray("List", c.sep, c.in));
        EXPECT_EQ(PlayerPrefs::GetString("List"), c.stored);
        EXPECT_EQ(Tool::GetStringArray("List", c.sep), c.in);
    }
    ASSERT_TRUE(Tool::SetStringArray("Lines", V{"a", "", "b"}));
    EXPECT_EQ(Tool::GetStringArray("Lines"), (V{"a", "", "b"}));
}

TEST_F(PlayerPrefsTest, AnEmptyArrayStoresNothingAndAnAbsentKeyReadsEmptyOrTheDefault) {
    using V = std::vector<std::string>;
    EXPECT_FALSE(Tool::SetStringArray("List", V{}));
    EXPECT_FALSE(PlayerPrefs::HasKey("List"));
    Tool::SetStringArray("Kept", V{"old"});
    EXPECT_FALSE(Tool::SetStringArray("Kept", V{}));
    EXPECT_EQ(Tool::GetStringArray("Kept"), V{"old"}) << "an empty array leaves the stored value";
    EXPECT_TRUE(Tool::GetStringArray("List").empty());
    EXPECT_TRUE(Tool::GetStringArray("List", ',').empty());
    EXPECT_EQ(Tool::GetStringArray("List", "0", 3), (V{"0", "0", "0"}));
    EXPECT_EQ(Tool::GetStringArray("List", ';', "", 2), (V{"", ""}));
    EXPECT_TRUE(Tool::GetStringArray("List", "0", 0).empty());
    EXPECT_EQ(Tool::GetStringArray("Kept", "0", 3), V{"old"}) << "the default is for absent keys only";
    platform::QuietLog quiet;
    EXPECT_TRUE(Tool::GetStringArray("List", "0", -1).empty());
}

}  // namespace
