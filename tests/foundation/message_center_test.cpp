#include <gtest/gtest.h>

#include <stdexcept>
#include <set>
#include <string>

#include "foundation/message_center.hpp"
#include "foundation/message_name.hpp"
#include "support/test_context.hpp"

using namespace Velmora::ToolUtil;

namespace {

class MessageCenterTest : public testing_support::EngineTest {
protected:
    std::string trace;
    /// A keyed handler that appends `tag` to the trace; same receiver + key = same handler.
    DelMessageDelivery tagged(std::string key, std::string tag) {
        return DelMessageDelivery::Keyed(this, std::move(key), [this, tag](const MessageEntity*) { trace += tag; });
    }
};

// A plain receiver with member handlers, as most listeners are.
struct Receiver {
    std::string* trace;
    char tag;
    void OnMsg(const MessageEntity*) { *trace += tag; }
    void OnOther(const MessageEntity*) { *trace += static_cast<char>(tag - 'a' + 'A'); }
};

// A behaviour receiver: identified by its object id and held by a connection.
class Listener : public platform::Behaviour {
public:
    int calls = 0;
    platform::Connection conn;
    void OnMsg(const MessageEntity*) { ++calls; }
    void awake() override { conn = MessageCenter::Subscribe("Ping", DelMessageDelivery::Bind(this, &Listener::OnMsg)); }
};

TEST_F(MessageCenterTest, HandlersRunInRegistrationOrderAndTwiceWhenAddedTwice) {
    MessageCenter::AddMsgListener("M", tagged("a", "a"));
    MessageCenter::AddMsgListener("M", tagged("b", "b"));
    MessageCenter::AddMsgListener("M", tagged("a", "a"));
    MessageCenter::DispatchMessage("M");
    EXPECT_EQ(trace, "aba");
    MessageCenter::RemoveMsgListener("M", tagged("a", "ignored"));
    trace.clear();
    MessageCenter::DispatchMessage("M");
    EXPECT_EQ(trace, "ab") << "one removal leaves one registration";
}

TEST_F(MessageCenterTest, RemovalTakesTheLastEqualRegistrationAndIsSilentOtherwise) {
    // Two handlers equal by identity but with different bodies show which one went.
    MessageCenter::AddMsgListener("M", tagged("k", "1"));
    MessageCenter::AddMsgListener("M", tagged("x", "x"));
    MessageCenter::AddMsgListener("M", tagged("k", "2"));
    MessageCenter::RemoveMsgListener("M", tagged("k", ""));
    MessageCenter::DispatchMessage("M");
    EXPECT_EQ(trace, "1x");
    auto before = ctx().log().last_seq();
    MessageCenter::RemoveMsgListener("M", tagged("never", ""));
    MessageCenter::RemoveMsgListener("NoSuchName", tagged("k", ""));
    EXPECT_EQ(ctx().log().last_seq(), before) << "the message center has no diagnostics";
    EXPECT_TRUE(MessageCenter::Registry().has_entry("M"));
    MessageCenter::RemoveMsgListener("M", tagged("k", ""));
    MessageCenter::RemoveMsgListener("M", tagged("x", ""));
    EXPECT_TRUE(MessageCenter::Registry().has_entry("M")) << "an emptied entry stays";
    EXPECT_EQ(MessageCenter::Registry().count("M"), 0u);
}

TEST_F(MessageCenterTest, HandlersCompareByReceiverAndOperation) {
    std::string t;
    Receiver r1{&t, 'a'}, r2{&t, 'b'};
    MessageCenter::AddMsgListener("M", DelMessageDelivery::Bind(&r1, &Receiver::OnMsg));
    MessageCenter::AddMsgListener("M", DelMessageDelivery::Bind(&r2, &Receiver::OnMsg));
    MessageCenter::AddMsgListener("M", DelMessageDelivery::Bind(&r1, &Receiver::OnOther));
    MessageCenter::DispatchMessage("M");
    EXPECT_EQ(t, "abA");
    // Same operation, other receiver; same receiver, other operation: neither is the r1/OnMsg handler.
    EXPECT_FALSE(DelMessageDelivery::Bind(&r1, &Receiver::OnMsg) == DelMessageDelivery::Bind(&r2, &Receiver::OnMsg));
    EXPECT_FALSE(DelMessageDelivery::Bind(&r1, &Receiver::OnMsg) == DelMessageDelivery::Bind(&r1, &Receiver::OnOther));
    MessageCenter::RemoveMsgListener("M", DelMessageDelivery::Bind(&r1, &Receiver::OnMsg));
    t.clear();
    MessageCenter::DispatchMessage("M");
    EXPECT_EQ(t, "bA");
}

TEST_F(MessageCenterTest, NullOrEmptyNamesAndNullHandlersDoNothing) {
    MessageCenter::AddMsgListener("", tagged("e", "e"));
    MessageCenter::DispatchMessage("");
    MessageCenter::DispatchMessage(static_cast<const char*>(nullptr));
    MessageCenter::DispatchMessage(std::string_view{});
    EXPECT_EQ(trace, "");
    MessageCenter::AddMsgListener("M", DelMessageDelivery{});
    MessageCenter::AddMsgListener("M", DelMessageDelivery::Keyed(this, "k", nullptr));
    EXPECT_TRUE(MessageCenter::Registry().has_entry("M"));
    EXPECT_EQ(MessageCenter::Registry().count("M"), 0u);
    MessageCenter::DispatchMessage("M");  // an empty list, no crash
    MessageCenter::DispatchMessage("Unknown");
    {
        platform::QuietLog quiet;
        MessageCenter::AddMsgListener(static_cast<const char*>(nullptr), tagged("n", "n"));
    }
    EXPECT_EQ(log_count("null message name"), 1u);
}

TEST_F(MessageCenterTest, TheListIsCapturedWhenThePostBegins) {
    // h1 removes itself and h3, and adds h4; h3 still runs in this post, h4 only from the next.
    auto h3 = tagged("h3", "3");
    auto h4 = tagged("h4", "4");
    DelMessageDelivery h1 = DelMessageDelivery::Keyed(this, "h1", [&](const MessageEntity*) {
        trace += "1";
        MessageCenter::RemoveMsgListener("M", DelMessageDelivery::Keyed(this, "h1", [](const MessageEntity*) {}));
        MessageCenter::RemoveMsgListener("M", h3);
        MessageCenter::AddMsgListener("M", h4);
    });
    MessageCenter::AddMsgListener("M", h1);
    MessageCenter::AddMsgListener("M", tagged("h2", "2"));
    MessageCenter::AddMsgListener("M", h3);
    MessageCenter::DispatchMessage("M");
    EXPECT_EQ(trace, "123");
    trace.clear();
    MessageCenter::DispatchMessage("M");
    EXPECT_EQ(trace, "24");
}

TEST_F(MessageCenterTest, ClearingDuringAPostLetsThatPostFinish) {
    MessageCenter::AddMsgListener("M", DelMessageDelivery::Keyed(this, "c", [&](const MessageEntity*) {
        trace += "c";
        MessageCenter::ClearMsgListener();
    }));
    MessageCenter::AddMsgListener("M", tagged("after", "a"));
    MessageCenter::DispatchMessage("M");
    EXPECT_EQ(trace, "ca");
    EXPECT_FALSE(MessageCenter::Registry().has_entry("M"));
}

TEST_F(MessageCenterTest, NestedPostsRunToCompletionBeforeTheOuterPostGoesOn) {
    int depth = 0;
    MessageCenter::AddMsgListener("Outer", DelMessageDelivery::Keyed(this, "o1", [&](const MessageEntity*) {
        trace += "[o1";
        MessageCenter::DispatchMessage("Inner");
        trace += "]";
    }));
    MessageCenter::AddMsgListener("Outer", tagged("o2", "o2"));
    MessageCenter::AddMsgListener("Inner", tagged("i1", "i1"));
    MessageCenter::AddMsgListener("Inner", tagged("i2", "i2"));
    // Unbounded nesting: a listener that re-posts its own message 50 deep.
    MessageCenter::AddMsgListener("Self", DelMessageDelivery::Keyed(this, "s", [&](const MessageEntity*) {
        if (++depth < 50) MessageCenter::DispatchMessage("Self");
    }));
    MessageCenter::DispatchMessage("Outer");
    EXPECT_EQ(trace, "[o1i1i2]o2");
    MessageCenter::DispatchMessage("Self");
    EXPECT_EQ(depth, 50);
}

TEST_F(MessageCenterTest, AListenersExceptionEndsThePostAndReachesTheSender) {
    MessageCenter::AddMsgListener("M", tagged("a", "a"));
    MessageCenter::AddMsgListener("M", DelMessageDelivery::Keyed(this, "t", [](const MessageEntity*) {
        throw std::runtime_error("listener failed");
    }));
    MessageCenter::AddMsgListener("M", tagged("c", "c"));
    EXPECT_THROW(MessageCenter::DispatchMessage("M"), std::runtime_error);
    EXPECT_EQ(trace, "a");
    EXPECT_EQ(MessageCenter::Registry().count("M"), 3u) << "the registry is untouched by the failure";
}

TEST_F(MessageCenterTest, EveryListenerSeesTheSameEntity) {
    MessageEntity e = MessageEntity::Of("PayPal", "HitPP", false);
    const MessageEntity* seen[2] = {};
    MessageCenter::AddMsgListener(MessageName::OpenRecvieView,
                                  DelMessageDelivery::Keyed(this, "1", [&](const MessageEntity* m) { seen[0] = m; }));
    MessageCenter::AddMsgListener(MessageName::OpenRecvieView,
                                  DelMessageDelivery::Keyed(this, "2", [&](const MessageEntity* m) { seen[1] = m; }));
    MessageCenter::DispatchMessage(MessageName::OpenRecvieView, e);
    EXPECT_EQ(seen[0], &e);
    EXPECT_EQ(seen[1], &e);
    MessageCenter::DispatchMessage(MessageName::OpenRecvieView);
    EXPECT_EQ(seen[0], nullptr) << "a post without an entity hands listeners null";
}

TEST_F(MessageCenterTest, SubscriptionsEndWithTheBehaviourThatHoldsThem) {
    platform::Node& n = ctx().tree().create_node("L");
    auto& l = n.add<Listener>();
    MessageCenter::DispatchMessage("Ping");
    EXPECT_EQ(l.calls, 1);
    n.destroy();
    frames(1);
    EXPECT_EQ(MessageCenter::Registry().count("Ping"), 0u);
    auto before = ctx().log().last_seq();
    MessageCenter::DispatchMessage("Ping");
    EXPECT_EQ(ctx().log().last_seq(), before);
}

TEST_F(MessageCenterTest, AListenerThatOutlivedItsObjectIsSkippedNotCalled) {
    platform::Node& n = ctx().tree().create_node("L");
    auto& l = n.add<Listener>();
    l.conn.release();  // a listener that forgets to remove itself
    n.destroy();
    frames(1);
    ASSERT_EQ(MessageCenter::Registry().count("Ping"), 1u);
    {
        platform::QuietLog quiet;
        MessageCenter::DispatchMessage("Ping");
    }
    EXPECT_EQ(log_count("whose object was destroyed"), 1u);
}

TEST_F(MessageCenterTest, ListenConnectionsAreDistinctAndRemoveOnlyThemselves) {
    int a = 0, b = 0;
    platform::Connection ca = MessageCenter::Listen("M", [&](const MessageEntity*) { ++a; });
    platform::Connection cb = MessageCenter::Listen("M", [&](const MessageEntity*) { ++b; });
    MessageCenter::DispatchMessage("M");
    ca.reset();
    MessageCenter::DispatchMessage("M");
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);
    EXPECT_EQ(MessageCenter::Registry().count("M"), 1u);
}

TEST_F(MessageCenterTest, EachContextHasItsOwnRegistry) {
    MessageCenter::AddMsgListener("M", tagged("a", "a"));
    {
        platform::AppContext inner(testing_support::test_options({}));
        EXPECT_FALSE(MessageCenter::Registry().has_entry("M"));
        MessageCenter::DispatchMessage("M");
    }
    MessageCenter::DispatchMessage("M");
    EXPECT_EQ(trace, "a");
}

TEST_F(MessageCenterTest, MessageNamesAreTheGamesOwnSpellings) {
    EXPECT_STREQ(MessageName::OpenRecvieView, "OpenRecvieView");
    EXPECT_STREQ(MessageName::ReasureChestsAnim, "ReasureChestsAnim");
    EXPECT_STREQ(MessageName::OnGetAllCurrencys, "OnGetAllCurrencys");
    EXPECT_EQ(MessageName::All.size(), 42u);
    std::set<std::string> unique(MessageName::All.begin(), MessageName::All.end());
    EXPECT_EQ(unique.size(), MessageName::All.size());
}

// --- payloads -----------------------------------------------------------------------------------

TEST_F(MessageCenterTest, AnEntityFromAnEmptyListHasANullValue) {
    MessageEntity empty(std::nullopt, {});
    EXPECT_FALSE(empty.Value.has_value());
    EXPECT_FALSE(empty.Key.has_value());
    EXPECT_EQ(empty.Count(), 0u);
    MessageEntity keyed("k", {1});
    EXPECT_EQ(keyed.Key, "k");
    ASSERT_TRUE(keyed.Value.has_value());
    EXPECT_EQ(keyed.Value->size(), 1u);
}

TEST_F(MessageCenterTest, PositionalReadsFailSafelyOnAMissingPositionOrAWrongType) {
    MessageEntity e = MessageEntity::Of("PayPal", 7, true, 2.5);
    EXPECT_EQ(e.StringAt(0), "PayPal");
    EXPECT_EQ(e.IntAt(1), 7);
    EXPECT_TRUE(e.BoolAt(2));
    EXPECT_DOUBLE_EQ(e.DoubleAt(3), 2.5);
    platform::QuietLog quiet;
    auto before = log_count("Boxed: read as");
    EXPECT_EQ(e.IntAt(0, -1), -1) << "a string read as int";
    EXPECT_FALSE(e.BoolAt(1)) << "an int read as bool";
    EXPECT_EQ(e.StringAt(2, "d"), "d");
    EXPECT_EQ(log_count("Boxed: read as"), before + 3);
    EXPECT_EQ(e.IntAt(9, 42), 42);
    EXPECT_TRUE(e.At(9).is_null());
    EXPECT_EQ(log_count("no payload value at position 9"), 2u);
    MessageEntity none(std::nullopt, {});
    EXPECT_FALSE(none.BoolAt(0, false));
}

TEST(BoxedTest, ConversionsBetweenTypes) {
    platform::AppContext c(testing_support::test_options({}));
    platform::QuietLog quiet;
    struct Case {
        Boxed v;
        BoxedType type;
        int as_int;      // fallback -1 on refusal
        double as_double;  // fallback -1 on refusal
        std::string text;
    };
    const Case cases[] = {
        {Boxed{}, BoxedType::Null, -1, -1, "null"},
        {Boxed(nullptr), BoxedType::Null, -1, -1, "null"},
        {Boxed(static_cast<const char*>(nullptr)), BoxedType::Null, -1, -1, "null"},
        {Boxed(true), BoxedType::Bool, -1, -1, "true"},
        {Boxed(5), BoxedType::Int, 5, 5, "5"},
        {Boxed(int64_t{7}), BoxedType::Int64, 7, 7, "7"},
        {Boxed(int64_t{1} << 40), BoxedType::Int64, -1, 1099511627776.0, "1099511627776"},
        {Boxed(uint32_t{3000000000u}), BoxedType::Int64, -1, 3e9, "3000000000"},
        {Boxed(short{-3}), BoxedType::Int, -3, -3, "-3"},
        {Boxed(0.5f), BoxedType::Float, -1, 0.5, "0.5"},
        {Boxed(0.25), BoxedType::Double, -1, 0.25, "0.25"},
        {Boxed("PayPal"), BoxedType::String, -1, -1, "PayPal"},
        {Boxed(std::string("x")), BoxedType::String, -1, -1, "x"},
        {Boxed(std::string_view("y")), BoxedType::String, -1, -1, "y"},
    };
    for (const auto& c2 : cases) {
        SCOPED_TRACE(c2.text);
        EXPECT_EQ(c2.v.type(), c2.type);
        EXPECT_EQ(c2.v.as_int(-1), c2.as_int);
        EXPECT_DOUBLE_EQ(c2.v.as_double(-1), c2.as_double);
        EXPECT_EQ(c2.v.ToString(), c2.text);
    }
    EXPECT_EQ(Boxed(5).as_int64(), 5);
    EXPECT_FLOAT_EQ(Boxed(0.25).as_float(), 0.25f);
    EXPECT_EQ(Boxed(1).as_string("fb"), "fb");
    EXPECT_TRUE(Boxed(1) == Boxed(1));
    EXPECT_FALSE(Boxed(1) == Boxed(int64_t{1})) << "equality is by type and value";
}

}  // namespace

namespace {

TEST(MessageEntityJsonTest, PayloadsFromTheAutomationDriver) {
    platform::AppContext c(testing_support::test_options({}));
    using J = nlohmann::ordered_json;
    std::string err;
    auto e = MessageEntity::FromJson(J::parse(R"(["PayPal", 3, -2, 5000000000, 0.5, true])"), &err);
    ASSERT_TRUE(e.has_value()) << err;
    EXPECT_EQ(e->Count(), 6u);
    EXPECT_EQ(e->At(0).type(), BoxedType::String);
    EXPECT_EQ(e->At(1).type(), BoxedType::Int);
    EXPECT_EQ(e->IntAt(2), -2);
    EXPECT_EQ(e->At(3).type(), BoxedType::Int64);
    EXPECT_EQ(e->At(4).type(), BoxedType::Double);
    EXPECT_TRUE(e->BoolAt(5));

    EXPECT_FALSE(MessageEntity::FromJson(J(), &err).has_value());
    EXPECT_EQ(err, "") << "null: no entity, not an error";
    auto empty = MessageEntity::FromJson(J::array(), &err);
    ASSERT_TRUE(empty.has_value());
    EXPECT_FALSE(empty->Value.has_value());

    const char* bad[] = {R"({"a":1})", R"([[1]])", R"([null])", R"([18446744073709551615])", R"("x")"};
    for (const char* b : bad) {
        EXPECT_FALSE(MessageEntity::FromJson(J::parse(b), &err).has_value()) << b;
        EXPECT_FALSE(err.empty()) << b;
    }
}

}  // namespace
