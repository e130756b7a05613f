#include "cashout/cashout_task_view.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "cashout/cash_out_info.hpp"
#include "cashout/cash_out_instance.hpp"
#include "cashout/currency_view.hpp"
#include "foundation/localization/language_manager.hpp"
#include "foundation/message_center.hpp"
#include "foundation/player_prefs.hpp"
#include "platform/automation/automation.hpp"
#include "platform/core/context.hpp"
#include "platform/core/node.hpp"
#include "platform/core/template_values.hpp"
#include "platform/core/templates.hpp"
#include "platform/log/log.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/image.hpp"
#include "platform/ui/text.hpp"
#include "cashout/recvie_bar.hpp"
#include "redeem/rdm_api.hpp"

namespace Velmora::CashOut {

using Velmora::ToolUtil::PlayerPrefs;

namespace {

constexpr const char* kTag = "<Velmora> CashoutTaskView";
constexpr const char* kPressablePicture = "Imgs/En/UI/ButtonGreen";
constexpr const char* kIdlePicture = "Imgs/En/UI/ButtonGray";

platform::Node* child_of(platform::Node& row, const char* path) {
    platform::Node* n = row.find(path);
    if (!n) platform::log_warnf("{} {}: no \"{}\"", kTag, row.path(), path);
    return n;
}

void set_text(const platform::Ref<platform::Node>& node, const std::string& text) { SetNodeText(node.get(), text); }

}  // namespace

std::string CashoutTaskView::TaskKey(int n) { return "TaskPP" + std::to_string(n); }

float CashoutTaskView::FillOf(int n) {
    VM_ASSERT(n >= 1 && n <= TaskCount, "task number out of range");
    const float fill = static_cast<float>(PlayerPrefs::GetInt(kCounterKey, 0)) / static_cast<float>(Target[n - 1]);
    return std::clamp(fill, 0.0f, 1.0f);
}

CashoutTaskView::TaskState CashoutTaskView::StateOf(int n) {
    if (PlayerPrefs::HasKey(TaskKey(n))) return TaskState::Taken;
    return FillOf(n) >= 1.0f ? TaskState::Pressable : TaskState::Locked;
}

std::string CashoutTaskView::AmountText(int n) {
    VM_ASSERT(n >= 1 && n <= TaskCount, "task number out of range");
    const RdmNS::CanShowResult preview = RdmNS::RdmApi::PreviewCollectWithEvent("PayPal", TaskKey(n));
    if (!preview.canShow) {
        platform::log_infof("{}: no amount for task {} ({})", kTag, n, preview.reason);
        return {};
    }
    auto& lang = Velmora::ToolUtil::LanguageManager::Instance();
    const std::string money =
        lang.GetTextByKey("$") + CashOutInstance::Instance().ShowCashText(preview.value, 2, 1);
    return preview.coinRuleType == RdmNS::CoinRuleType::Rand ? lang.GetTextByKey(kUpToKey, money) : money;
}

const char* CashoutTaskView::StateName(TaskState s) {
    switch (s) {
        case TaskState::Locked: return "locked";
        case TaskState::Pressable: return "pressable";
        case TaskState::Taken: return "taken";
    }
    return "locked";
}

void CashoutTaskView::configure(const platform::TemplateValues& v) {
    v.read("TaskPre", _taskPre);
    v.read("Content", _contentPath);
    v.read("MyCash", _myCashPath);
    v.read("rowTop", _rowTop);
    v.read("rowStep", _rowStep);
}

void CashoutTaskView::awake() {
    InitMyTaskList();
    platform::Node* close = node().find_descendant("CloseBtn");
    if (auto* b = close ? close->get<platform::Button>() : nullptr)
        _connections.push_back(b->on_click().connect([this] { OnClickCloseBtn(); }));
    else
        platform::log_warnf("{} {}: no button \"CloseBtn\"", kTag, node().path());
    _connections.push_back(Velmora::ToolUtil::MessageCenter::Listen(
        CashOutInfo::RefreshCash, [this](const Velmora::ToolUtil::MessageEntity*) {
            if (node().active_in_hierarchy()) UpdateMyCash();
        }));
}

void CashoutTaskView::on_enable() {
    UpdateMyCash();
    UpdateMyTaskList();
}

void CashoutTaskView::on_destroy() { _connections.clear(); }

platform::Node* CashoutTaskView::Content() const { return node().find(_contentPath); }

void CashoutTaskView::InitMyTaskList() {
    if (_built) return;
    _built = true;
    platform::Node* content = Content();
    if (!content) {
        platform::log_warnf("{} {}: no \"{}\"; the tasks are not shown", kTag, node().path(), _contentPath);
        return;
    }
    for (int n = 1; n <= TaskCount; ++n) {
        platform::Node* row = context().templates().instantiate(std::string_view(_taskPre), content);
        if (!row) {
            platform::log_errorf("{}: the template \"{}\" is missing; {} of {} tasks are shown", kTag, _taskPre, n - 1,
                                 TaskCount);
            return;
        }
        row->set_name("Task" + std::to_string(n));
        row->set_local_position({0, _rowTop - _rowStep * static_cast<float>(n - 1), 0});
        TaskInfo info{child_of(*row, "TaskBar/Bar"), child_of(*row, "RedeemBtn"), child_of(*row, "cash"),
                      child_of(*row, "TaskText")};
        if (auto* b = info.RedeemBtn.get() ? info.RedeemBtn->get<platform::Button>() : nullptr)
            _connections.push_back(b->on_click().connect([this, n] { OnClickRedeem(n); }));
        _taskInfoList.push_back(info);
    }
}

void CashoutTaskView::UpdateMyCash() {
    platform::Node* n = node().find(_myCashPath);
    const std::string dollar = Velmora::ToolUtil::LanguageManager::Instance().GetTextByKey("$");
    SetNodeText(n, dollar + CashOutInstance::Instance().ShowCashText(RdmNS::RdmApi::GetCash("PayPal"), 2, 1));
}

void CashoutTaskView::UpdateMyTaskList() {
    auto& lang = Velmora::ToolUtil::LanguageManager::Instance();
    const int counter = PlayerPrefs::GetInt(kCounterKey, 0);
    for (size_t i = 0; i < _taskInfoList.size(); ++i) {
        const int n = static_cast<int>(i) + 1;
        const TaskInfo& info = _taskInfoList[i];
        const TaskState state = StateOf(n);
        set_text(info.TaskText, lang.GetTextByKey("Win * Rounds", std::to_string(Target[i])));
        const std::string amount = AmountText(n);
        set_text(info.cash, amount);
        if (platform::Node* cash = info.cash.get()) cash->set_active(!amount.empty());
        if (auto* bar = info.BarImg.get())
            if (auto* image = bar->get<platform::Image>()) image->set_fill_amount(FillOf(n));
        platform::Node* track = info.BarImg.get() ? info.BarImg->parent() : nullptr;
        if (platform::Node* num = track ? track->find("Num") : nullptr)
            SetNodeText(num, fmt::format("{}/{}", std::clamp(counter, 0, Target[i]), Target[i]));
        platform::Node* btn = info.RedeemBtn.get();
        if (!btn) continue;
        if (auto* b = btn->get<platform::Button>()) b->set_interactable(state == TaskState::Pressable);
        if (auto* image = btn->get<platform::Image>())
            image->set_picture(state == TaskState::Pressable ? kPressablePicture : kIdlePicture);
        if (platform::Node* label = btn->find("Title-Claim")) label->set_active(state != TaskState::Taken);
        if (platform::Node* label = btn->find("Title-Claimed")) label->set_active(state == TaskState::Taken);
    }
}

void CashoutTaskView::OnClickRedeem(int index) {
    if (index < 1 || index > TaskCount) {
        platform::log_warnf("{}: there is no task {}", kTag, index);
        return;
    }
    PlayButtonSound();
    if (StateOf(index) != TaskState::Pressable) {
        platform::log_infof("{}: task {} is {}; nothing to take", kTag, index, StateName(StateOf(index)));
        UpdateMyTaskList();
        return;
    }
    const std::string key = TaskKey(index);
    if (!PlayerPrefs::SetInt(key, 1)) {
        platform::log_errorf("{}: \"{}\" could not be stored; the task's claim is not asked for", kTag, key);
        return;
    }
    UpdateMyTaskList();
    platform::Ref<CashoutTaskView> self(this);
    auto refresh = [self] {
        if (CashoutTaskView* v = self.get()) v->UpdateMyTaskList();
    };
    CashOutInstance::Instance().OpenRecvieView("PayPal", key, refresh, refresh, /*ingore=*/true, /*isRestore=*/true);
}

void CashoutTaskView::OnClickCloseBtn() {
    PlayButtonSound();
    node().set_active(false);
}

}  // namespace Velmora::CashOut

// --- driver queries ------------------------------------------------------------------------------

namespace Velmora::CashOut {

namespace {

using Json = platform::Automation::Json;

std::string text_of(platform::Node* n) {
    auto* t = n ? n->get<platform::Text>() : nullptr;
    return t ? t->text() : std::string();
}

Json fill_of(platform::Node* n) {
    auto* image = n ? n->get<platform::Image>() : nullptr;
    return image ? Json(image->fill_amount()) : Json(nullptr);
}

Json tasks_json() {
    auto* view = platform::AppContext::current().tree().find_first<CashoutTaskView>();
    Json tasks = Json::array();
    for (int n = 1; n <= CashoutTaskView::TaskCount; ++n) {
        Json t{{"n", n},
               {"key", CashoutTaskView::TaskKey(n)},
               {"target", CashoutTaskView::Target[n - 1]},
               {"state", CashoutTaskView::StateName(CashoutTaskView::StateOf(n))}};
        if (view && static_cast<size_t>(n) <= view->TaskInfoList().size()) {
            const TaskInfo& info = view->TaskInfoList()[n - 1];
            t["text"] = text_of(info.TaskText.get());
            t["cash"] = text_of(info.cash.get());
            t["fill"] = fill_of(info.BarImg.get());
            auto* b = info.RedeemBtn.get() ? info.RedeemBtn->get<platform::Button>() : nullptr;
            t["interactable"] = b && b->interactable();
        }
        tasks.push_back(std::move(t));
    }
    Json out{{"built", view && !view->TaskInfoList().empty()},
             {"counter", Velmora::ToolUtil::PlayerPrefs::GetInt(CashoutTaskView::kCounterKey, 0)},
             {"tasks", std::move(tasks)}};
    if (view) {
        out["path"] = view->node().path();
        out["showing"] = view->node().active_in_hierarchy();
        out["myCash"] = text_of(view->node().find("header/MyCash"));
    }
    return out;
}

Json bars_json() {
    Json out = Json::array();
    platform::SceneTree& tree = platform::AppContext::current().tree();
    for (platform::Node* root : {&tree.persistent_root(), &tree.scene_root()})
        for (RecvieBar* bar : root->get_all_in_children<RecvieBar>(true)) {
            if (bar->destroying()) continue;
            platform::Node& n = bar->node();
            out.push_back({{"path", n.path()},
                           {"showing", n.active_in_hierarchy()},
                           {"currency", bar->Currency()},
                           {"rdmIndex", bar->RdmIndex()},
                           {"missing", bar->Missing()},
                           {"myCash", bar->MyCash()},
                           {"barText", text_of(n.find("BarText"))},
                           {"cashText", text_of(n.find("CashText"))},
                           {"fill", fill_of(n.find("Bar"))},
                           {"targetFill", bar->TargetFill()}});
        }
    return out;
}

}  // namespace

void install_task_queries(platform::Automation& automation) {
    automation.add_query("cashout.tasks", [](const Json&) { return tasks_json(); });
    automation.add_query("cashout.recvieBars", [](const Json&) { return bars_json(); });
}

}  // namespace Velmora::CashOut
