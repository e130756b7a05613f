#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "foundation/d_event_dispatcher.hpp"
#include "foundation/d_event_manager.hpp"
#include "support/test_context.hpp"

using namespace Velmora::ToolUtil;

namespace {

class DEventDispatcherTest : public testing_support::EngineTest {
protected:
    std::string trace;
    EventHandler tagged(std::string key, std::string tag) {
        return EventHandler::Keyed(this, std::move(key), [this, tag](const std::vector<Boxed>&) { trace += tag; });
    }
    DEventDispatcher& d() { return DEventDispatcher::Global(); }
    std::vector<std::string> lines_since(uint64_t seq, std::string_view contains = {}) {
        std::vector<std::string> out;
        for (auto& l : ctx().log().since(seq, contains)) out.push_back(l.text);
        return out;
    }
};

TEST_F(DEventDispatcherTest, HandlersRunInOrderWithTheArguments) {
    std::vector<Boxed> got;
    d().AddEventListener(EventEnum::UpdateGoldNum, tagged("a", "a"));
    d().Regist(EventEnum::UpdateGoldNum,
               EventHandler::Keyed(this, "b", [&](const std::vector<Boxed>& objs) { got = objs, trace += "b"; }));
    d().DispatchEvent(EventEnum::UpdateGoldNum, {1, "x"});
    EXPECT_EQ(trace, "ab");
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1].as_string(), "x");
    d().DispatchEvent(EventEnum::UpdateDiamondNum);  // no list: nothing happens
    EXPECT_EQ(d().stackDeep(), 0);
}

TEST_F(DEventDispatcherTest, RemovalTakesTheLastEqualHandlerAndHasEventTurnsFalse) {
    d().AddEventListener(EventEnum::ShowSignView, tagged("k", "1"));
    d().AddEventListener(EventEnum::ShowSignView, tagged("k", "2"));
    EXPECT_TRUE(d().HasEvent(EventEnum::ShowSignView));
    d().RemoveEventListener(EventEnum::ShowSignView, tagged("k", ""));
    d().DispatchEvent(EventEnum::ShowSignView);
    EXPECT_EQ(trace, "1");
    d().RemoveEventListener(EventEnum::ShowSignView, tagged("other", ""));  // not in the list: silent
    EXPECT_TRUE(d().HasEvent(EventEnum::ShowSignView));
    d().Unregist(EventEnum::ShowSignView, tagged("k", ""));
    EXPECT_FALSE(d().HasEvent(EventEnum::ShowSignView));
    d().AddEventListener(EventEnum::ShowPacketView, tagged("p", "p"));
    d().ClearEvent(EventEnum::ShowPacketView);
    EXPECT_FALSE(d().HasEvent(EventEnum::ShowPacketView));
    d().ClearEvent(EventEnum::ShowPacketView);  // no list: no effect
}

TEST_F(DEventDispatcherTest, RefusalsWarnWithTheirTexts) {
    platform::QuietLog quiet;
    auto seq = ctx().log().last_seq();
    d().AddEventListener(EventEnum::UpdateGoldNum, EventHandler{});
    d().RemoveEventListener(EventEnum::HidePacketView, nullptr);
    d().RemoveEventListener(EventEnum::OnClickReedem2, tagged("onGold", ""));
    auto lines = lines_since(seq);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "Cannot bind a null handler with message UpdateGoldNum");
    EXPECT_EQ(lines[1], "Cannot unbind a null handler with event HidePacketView");
    EXPECT_EQ(lines[2], "There is no handler onGold bind with event OnClickReedem2");
    EXPECT_FALSE(d().HasEvent(EventEnum::UpdateGoldNum)) << "a refused bind creates no list";
}

TEST_F(DEventDispatcherTest, TheNinthNestedDispatchFailsWithStackOverflowAndTheDepthIsRestored) {
    std::vector<int> depths;
    d().AddEventListener(EventEnum::UpdateDiamondNum, EventHandler::Keyed(this, "r", [&](const std::vector<Boxed>&) {
        depths.push_back(d().stackDeep());
        d().DispatchEvent(EventEnum::UpdateDiamondNum);
        trace += "<";  // the outer handlers go on after the failed inner dispatch
    }));
    platform::QuietLog quiet;
    auto seq = ctx().log().last_seq();
    d().DispatchEvent(EventEnum::UpdateDiamondNum);
    EXPECT_EQ(depths, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(trace, "<<<<<<<<");
    EXPECT_EQ(d().stackDeep(), 0);
    auto errors = lines_since(seq, "DispatchEvent Error");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind("DispatchEvent Error, Event:UpdateDiamondNum, Error:Event stack overflow\n", 0), 0u)
        << errors[0];
    // The trace names the nine nested dispatches.
    size_t frames_in_trace = 0;
    for (size_t p = 0; (p = errors[0].find("at DEventDispatcher.DispatchEvent(UpdateDiamondNum)", p)) != std::string::npos;
         ++p)
        ++frames_in_trace;
    EXPECT_EQ(frames_in_trace, 9u);
}

TEST_F(DEventDispatcherTest, AHandlersErrorIsLoggedNotPassedOnAndEndsThatDispatch) {
    d().AddEventListener(EventEnum::ShowPacketView, tagged("a", "a"));
    d().AddEventListener(EventEnum::ShowPacketView, EventHandler::Keyed(this, "t", [](const std::vector<Boxed>&) {
        throw std::runtime_error("view missing");
    }));
    d().AddEventListener(EventEnum::ShowPacketView, tagged("c", "c"));
    d().AddEventListener(EventEnum::HidePacketView, EventHandler::Keyed(this, "u", [](const std::vector<Boxed>&) {
        throw 42;  // not an exception class
    }));
    platform::QuietLog quiet;
    auto seq = ctx().log().last_seq();
    EXPECT_NO_THROW(d().DispatchEvent(EventEnum::ShowPacketView));
    EXPECT_NO_THROW(d().DispatchEvent(EventEnum::HidePacketView));
    EXPECT_EQ(trace, "a");
    EXPECT_EQ(d().stackDeep(), 0);
    auto errors = lines_since(seq);
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0],
              "DispatchEvent Error, Event:ShowPacketView, Error:view missing\n"
              "  at DEventDispatcher.DispatchEvent(ShowPacketView)");
    EXPECT_EQ(errors[1].rfind("DispatchEvent Error, Event:HidePacketView, Error:unknown error\n", 0), 0u);
}

TEST_F(DEventDispatcherTest, HandlersChangedDuringADispatchTakeEffectNextTime) {
    auto late = tagged("late", "L");
    d().AddEventListener(EventEnum::ShowSignView, EventHandler::Keyed(this, "first", [&](const std::vector<Boxed>&) {
        trace += "F";
        d().RemoveEventListener(EventEnum::ShowSignView, tagged("second", ""));
        d().AddEventListener(EventEnum::ShowSignView, late);
    }));
    d().AddEventListener(EventEnum::ShowSignView, tagged("second", "S"));
    d().DispatchEvent(EventEnum::ShowSignView);
    EXPECT_EQ(trace, "FS");
    d().DispatchEvent(EventEnum::ShowSignView);
    EXPECT_EQ(trace, "FSFL");
}

TEST_F(DEventDispatcherTest, EventNamesAndValues) {
    const std::pair<EventEnum, const char*> cases[] = {
        {EventEnum::UpdateDiamondNum, "UpdateDiamondNum"}, {EventEnum::UpdateGoldNum, "UpdateGoldNum"},
        {EventEnum::ShowPacketView, "ShowPacketView"},     {EventEnum::ShowSignView, "ShowSignView"},
        {EventEnum::ShowRedpackRainView, "ShowRedpackRainView"}, {EventEnum::HidePacketView, "HidePacketView"},
        {EventEnum::HideRedpackRainView, "HideRedpackRainView"}, {EventEnum::OnClickReedem1, "OnClickReedem1"},
        {EventEnum::OnClickReedem2, "OnClickReedem2"},     {EventEnum::OnClickChangeDia1, "OnClickChangeDia1"},
        {EventEnum::OnClickChangeDia2, "OnClickChangeDia2"},
    };
    int expected_value = 0;
    for (auto [e, name] : cases) {
        EXPECT_EQ(static_cast<int>(e), expected_value++);
        EXPECT_EQ(EventEnumName(e), name);
    }
    EXPECT_EQ(EventEnumName(static_cast<EventEnum>(11)), "11");
}

// --- the currency framework's bindings ----------------------------------------------------------

class DEventManagerTest : public DEventDispatcherTest {
protected:
    DEventHandlers all_handlers() {
        DEventHandlers h;
        EventHandler* fields[] = {&h.UpdateDiamondNum, &h.UpdateGoldNum,   &h.ShowPacketView,   &h.ShowSignView,
                                  &h.ShowRedpackRainView, &h.HidePacketView, &h.HideRedpackRainView, &h.OnClickReedem1,
                                  &h.OnClickReedem2, &h.OnClickChangeDia1, &h.OnClickChangeDia2};
        for (int i = 0; i < kEventEnumCount; ++i) *fields[i] = tagged("h" + std::to_string(i), std::to_string(i) + ",");
        return h;
    }
};

TEST_F(DEventManagerTest, RegistEventBindsEachHandlerToItsEvent) {
    DEventManager::Instance().SetHandlers(all_handlers());
    DEventManager::Instance().RegistEvent();
    for (int i = 0; i < kEventEnumCount; ++i) d().DispatchEvent(static_cast<EventEnum>(i));
    EXPECT_EQ(trace, "0,1,2,3,4,5,6,7,8,9,10,");
}

TEST_F(DEventManagerTest, BindingOrderIsZeroToThreeThenFiveBeforeFour) {
    // Missing handlers are refused one by one, which shows the order of binding.
    platform::QuietLog quiet;
    auto seq = ctx().log().last_seq();
    DEventManager::Instance().RegistEvent();
    auto lines = lines_since(seq, "Cannot bind a null handler with message ");
    std::vector<std::string> order;
    for (auto& l : lines) order.push_back(l.substr(l.rfind(' ') + 1));
    EXPECT_EQ(order, (std::vector<std::string>{"UpdateDiamondNum", "UpdateGoldNum", "ShowPacketView", "ShowSignView",
                                               "HidePacketView", "ShowRedpackRainView", "HideRedpackRainView",
                                               "OnClickReedem1", "OnClickReedem2", "OnClickChangeDia1",
                                               "OnClickChangeDia2"}));
}

TEST_F(DEventManagerTest, UnregistEventRemovesExactlyItsBindings) {
    d().AddEventListener(EventEnum::UpdateGoldNum, tagged("someoneElse", "x"));
    DEventManager::Instance().SetHandlers(all_handlers());
    DEventManager::Instance().RegistEvent();
    DEventManager::Instance().UnregistEvent();
    for (int i = 0; i < kEventEnumCount; ++i)
        EXPECT_EQ(d().HasEvent(static_cast<EventEnum>(i)), i == 1) << EventEnumName(static_cast<EventEnum>(i));
    d().DispatchEvent(EventEnum::UpdateGoldNum);
    EXPECT_EQ(trace, "x");
    platform::QuietLog quiet;
    auto seq = ctx().log().last_seq();
    DEventManager::Instance().UnregistEvent();  // nothing left to remove: ten warnings
    EXPECT_EQ(lines_since(seq, "There is no handler ").size(), 10u);
}

TEST_F(DEventManagerTest, TheManagerAndDispatcherArePerContext) {
    DEventManager::Instance().SetHandlers(all_handlers());
    DEventManager::Instance().RegistEvent();
    {
        platform::AppContext inner(testing_support::test_options({}));
        EXPECT_FALSE(DEventDispatcher::Global().HasEvent(EventEnum::UpdateDiamondNum));
        EXPECT_FALSE(DEventManager::Instance().Handlers().UpdateDiamondNum);
    }
    EXPECT_TRUE(DEventDispatcher::Global().HasEvent(EventEnum::UpdateDiamondNum));
}

}  // namespace
