// RdmStore over the real key-value store: prefixes, the registry with its type codes and logs, and
// doubles kept as invariant text.

#include <gtest/gtest.h>

#include "platform/store/store.hpp"
#include "redeem/rdm_store.hpp"
#include "support/test_context.hpp"

using RdmNS::RdmStore;

namespace {

class RdmStoreTest : public testing_support::EngineTest {
protected:
    platform::Store& store() { return ctx().service<platform::Store>(); }
    bool has_line(const std::string& text) {
        for (const auto& l : ctx().log().since(0))
            if (l.text == text) return true;
        return false;
    }
};

TEST_F(RdmStoreTest, EveryWriteRegistersItsFullKeyOnceWithItsTypeCode) {
    RdmStore::SetInt("open_times", 1);
    RdmStore::AddInt("open_times", 1);
    RdmStore::SetString("last_date", "2026-03-14");
    RdmStore::SetFloat("ratio", 0.1f);
    RdmStore::SetDouble("cash_amount_PayPal", 0.1);
    RdmStore::AddDouble("cash_amount_PayPal", 0.2);
    EXPECT_EQ(store().get_string("RDM_all_keys"),
              "RDM_open_times#1,RDM_last_date#2,RDM_ratio#3,RDM_cash_amount_PayPal#4,");
    EXPECT_EQ(store().get_int("RDM_open_times"), 2);
    EXPECT_EQ(store().get_string("RDM_cash_amount_PayPal"), "0.3");  // 15 digits: no binary noise
    EXPECT_TRUE(has_line("rdm:add key RDM_open_times"));
    EXPECT_TRUE(has_line("rdm:save RDM_all_keys RDM_open_times#1,"));
    EXPECT_EQ(log_count("rdm:save RDM_all_keys"), 4u);

    // An entry that merely contains another as text is still a different entry.
    RdmStore::SetInt("XRDM_a", 1);
    RdmStore::SetInt("a", 2);
    EXPECT_NE(store().get_string("RDM_all_keys").find("RDM_XRDM_a#1,RDM_a#1,"), std::string::npos);
}

TEST_F(RdmStoreTest, GetAllReadsEveryEntryByItsType) {
    RdmStore::SetInt("level", 7);
    RdmStore::SetString("review_ids", ",RV1");
    RdmStore::SetFloat("f", 0.1f);
    RdmStore::SetDouble("d", 1e20);
    // Entries registered by hand: a missing value reads its type's default; junk is skipped.
    store().set_string("RDM_all_keys", store().get_string("RDM_all_keys") + "RDM_gone#1,RDM_gone_d#4,,junk,RDM_x#9,");
    const auto all = RdmStore::GetAll();
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"RDM_level", "7"}, {"RDM_review_ids", ",RV1"}, {"RDM_f", "0.1"}, {"RDM_d", "1E+20"},
        {"RDM_gone", "0"},  {"RDM_gone_d", "0"}};
    EXPECT_EQ(all, expected);
    EXPECT_TRUE(has_line("rdm:add key RDM_level#1"));
}

TEST_F(RdmStoreTest, DoublesReadTheirDefaultWhenAbsentEmptyOrNotANumber) {
    EXPECT_EQ(RdmStore::GetDouble("cash", 2.5), 2.5);
    store().set_string("RDM_cash", "");
    EXPECT_EQ(RdmStore::GetDouble("cash", 2.5), 2.5);
    store().set_string("RDM_cash", "1,5");  // a comma-decimal text is not ours
    EXPECT_EQ(RdmStore::GetDouble("cash", 2.5), 2.5);
    store().set_string("RDM_cash", "-0.25");
    EXPECT_EQ(RdmStore::GetDouble("cash", 2.5), -0.25);
    EXPECT_EQ(RdmStore::AddDouble("cash", 1), 0.75);
    EXPECT_EQ(RdmStore::GetInt("missing", 4), 4);
    EXPECT_EQ(RdmStore::GetString("missing", "d"), "d");
}

}  // namespace
