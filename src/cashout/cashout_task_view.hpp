#pragma once
// CashoutTaskView: five tasks, each asking the player to win a number of billiards levels; a task
// pays one PayPal claim (event "TaskPP" + n) once its target is reached. Progress is the store's
// "CardhavenLevel" (levels won; the level builder counts it). A task is locked (counter below its
// target), pressable (reached, "TaskPP" + n absent) or taken ("TaskPP" + n = 1, final).
//
// Taking task n stores "TaskPP" + n = 1 first and only then asks CashOutInstance for the claim view
// of ("PayPal", "TaskPP" + n) with the hub's buttons restored afterwards; whatever the claim's
// outcome (collected, lost, refused, never shown) the task stays taken, so a double tap, a second
// press after a restart or a driver call can never pay the same task twice. A store write that fails
// asks for no claim. The amount paid is the economy's rule for that event, and the row's label is
// that amount as the rule would pay it now (RdmApi::PreviewCollectWithEvent, which counts nothing):
// a fixed rule's amount, "up to" a random rule's upper bound, and no amount while the client cannot
// say (closed, or no rule for the task), rather than a figure the claim would not pay.
//
// The view is a full-screen cash-out form (CashOutFormCount: the table freezes under it and other
// claims wait), so its own claim passes the form gate. The rows are built once from the template
// "TaskPre" under "Content" as "Task1" … "Task5"; each showing re-reads the balance, the counter
// and the task keys, and "RefreshCash" re-reads the balance while shown.
//
// Shown on kOpenMessage (the hub's tasks button) by the cash-out manager while the feature is open.
// Template values: {"TaskPre": "CashoutTaskRow", "Content": "Content", "MyCash": "MyCash",
// "rowTop": 300, "rowStep": 170} (row positions in canvas pixels). Children by name: the two paths,
// "CloseBtn"; in each row "TaskBar/Bar" (filled image), "TaskBar/Num" (optional text),
// "RedeemBtn" (button, with optional "Title-Claim" and "Title-Claimed" labels), "cash", "TaskText".
// Depends on: the store, the redeem client's balance, CashOutInstance, localization, the sound.

#include <array>
#include <string>
#include <vector>

#include "platform/core/behaviour.hpp"
#include "platform/core/connection.hpp"
#include "platform/core/object.hpp"

namespace platform {
class Automation;
class Node;
}

namespace Velmora::CashOut {

/// One task row's parts (weak: they belong to the row's nodes).
struct TaskInfo {
    platform::Ref<platform::Node> BarImg;     ///< "TaskBar/Bar", the filled image
    platform::Ref<platform::Node> RedeemBtn;  ///< "RedeemBtn"
    platform::Ref<platform::Node> cash;       ///< "cash", the amount text
    platform::Ref<platform::Node> TaskText;   ///< "TaskText"
};

/// The cash-out task list. Owned by its node on the cash-out canvas.
class CashoutTaskView : public platform::Behaviour {
public:
    /// The message that shows the view (posted by the hub's tasks button).
    static constexpr const char* kOpenMessage = "OpenCashoutTaskView";
    /// The store key of the progress counter (billiards levels won).
    static constexpr const char* kCounterKey = "CardhavenLevel";
    /// Number of tasks.
    static constexpr int TaskCount = 5;
    /// Levels to win per task, task 1 first.
    static constexpr std::array<int, TaskCount> Target = {5, 10, 20, 30, 50};
    /// The text of the text table that puts "up to" before a random rule's upper bound.
    static constexpr const char* kUpToKey = "Up to *";
    /// Task `n`'s amount label in the current language from the economy's rule ("" when the
    /// redeem client has no answer for it); reads the rule without counting a check.
    static std::string AmountText(int n);

    /// Where a task stands.
    enum class TaskState { Locked, Pressable, Taken };
    /// The store key (and claim event name) of task `n` (1…5): "TaskPP" + n.
    static std::string TaskKey(int n);
    /// Task `n`'s fill (counter ÷ target, 0…1) from the store.
    static float FillOf(int n);
    /// Task `n`'s state from the store.
    static TaskState StateOf(int n);
    /// "locked", "pressable" or "taken".
    static const char* StateName(TaskState s);

    /// Reads the template values listed at the top of this file.
    void configure(const platform::TemplateValues& v) override;
    /// Engine lifecycle: builds the rows, binds the buttons, listens to "RefreshCash".
    void awake() override;
    /// Engine lifecycle: shown: the balance, then the rows.
    void on_enable() override;
    /// Engine lifecycle: stops listening.
    void on_destroy() override;

    /// Builds the rows (once).
    void InitMyTaskList();
    /// Rewrites the PayPal balance line.
    void UpdateMyCash();
    /// Rewrites every row from the counter and the task keys.
    void UpdateMyTaskList();
    /// Takes task `index` (1…5) when it is pressable; see the top of this file.
    void OnClickRedeem(int index);
    /// Hides the view.
    void OnClickCloseBtn();

    /// The rows, task 1 first.
    const std::vector<TaskInfo>& TaskInfoList() const { return _taskInfoList; }
    /// The node the rows are under (nullptr when missing).
    platform::Node* Content() const;

private:
    std::string _taskPre = "CashoutTaskRow";
    std::string _contentPath = "Content";
    std::string _myCashPath = "MyCash";
    float _rowTop = 300, _rowStep = 170;
    bool _built = false;
    std::vector<TaskInfo> _taskInfoList;
    std::vector<platform::Connection> _connections;
};

/// Registers the driver's queries of the task list and the next-offer bars ("cashout.tasks",
/// "cashout.recvieBars").
void install_task_queries(platform::Automation& automation);

}  // namespace Velmora::CashOut
