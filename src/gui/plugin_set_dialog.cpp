/*
 * Brings chosen servers' plugins in line with those of one template server, in two steps: a plan
 * is worked out and shown, then applied. Planning fetches the template's list, then those of the
 * ticked servers, and leaves a plan in each row whose list arrived; applying sends the changes and
 * drops a row's plan as its outcome is shown. Both use run_at_once: worker threads make the
 * requests while a nested event loop keeps the window responsive and answers reach the rows on the
 * window's thread. busy_ keeps the two steps from overlapping, and closing the dialog abandons the
 * run.
 */
#include "gui/plugin_set_dialog.hpp"

#include <QEventLoop>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
#include <utility>

#include "gui/qt_text.hpp"
#include "gui/window_bound_call.hpp"
#include "service/plugin_views.hpp"
#include "text/messages.hpp"

namespace upm::gui {

namespace {

// Returns the pointer it was given, with its own type, so a new widget can be named and stored in
// one expression.
template <typename W>
W* named(W* widget, const QString& name, const QString& accessible) {
    widget->setObjectName(name);
    widget->setAccessibleName(accessible);
    return widget;
}

// Joins with a comma only once there is text before it: "a" and "b" give "a, b", and an empty list
// gives an empty cell.
QString ids_text(const std::vector<Text>& ids) {
    Text joined;
    for (const auto& id : ids) joined += (joined.empty() ? "" : ", ") + id;
    return to_qstring(joined);
}

}  // namespace

// Only builds the form; no request goes out before the first show. The list is filled before
// itemChanged is connected, so the initial ticks do not count as a change of choice.
PluginSetDialog::PluginSetDialog(const service::Account& account, servers::ServerEntry like,
                                 std::vector<servers::ServerEntry> others, const service::ServiceSettings& settings,
                                 UserInterface& ui, QWidget* parent)
    : QDialog(parent), account_(account), like_(std::move(like)), settings_(settings), ui_(ui) {
    setObjectName(QStringLiteral("PluginSetDialog"));
    setWindowTitle(QStringLiteral("应用到其他服务器"));
    resize(640, 420);

    auto* layout = new QVBoxLayout(this);
    auto* caption = named(new QLabel(this), QStringLiteral("标签_模板服务器"), QStringLiteral("模板服务器"));
    caption->setTextFormat(Qt::PlainText);  // a folder name is never rich text
    caption->setText(QStringLiteral("把这台服务器的插件应用到勾选的服务器：") + to_qstring(like_.name));
    layout->addWidget(caption);

    list_ = named(new QTreeWidget(this), QStringLiteral("列表_服务器"), QStringLiteral("服务器"));
    list_->setColumnCount(4);
    list_->setHeaderLabels(
        {QStringLiteral("服务器"), QStringLiteral("安装"), QStringLiteral("卸载"), QStringLiteral("结果")});
    list_->setRootIsDecorated(false);
    list_->setUniformRowHeights(true);
    list_->header()->setStretchLastSection(true);
    list_->setColumnWidth(kServer, 140);
    list_->setColumnWidth(kInstall, 120);
    list_->setColumnWidth(kUninstall, 120);
    for (auto& server : others) {
        auto* item = new QTreeWidgetItem(list_);
        item->setText(kServer, to_qstring(server.name));
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // A server without a key starts unticked but can still be ticked; make_plan then shows the
        // missing key in its outcome cell instead of asking the service.
        item->setCheckState(kServer, server.key.empty() ? Qt::Unchecked : Qt::Checked);
        // The row takes the server over last, after its name and key have been read for the item.
        // The item itself belongs to list_.
        rows_.push_back({std::move(server), item, std::nullopt});
    }
    layout->addWidget(list_);

    progress_ = named(new QProgressBar(this), QStringLiteral("进度条_应用"), QStringLiteral("进度"));
    // Not 0 to 0, which Qt draws as an endless busy bar; this one stays empty until a run sets its
    // range.
    progress_->setRange(0, 1);
    progress_->setValue(0);
    layout->addWidget(progress_);

    auto* buttons = new QHBoxLayout;
    plan_button_ = named(new QPushButton(QStringLiteral("查看计划"), this), QStringLiteral("按钮_查看计划"),
                         QStringLiteral("查看计划"));
    apply_button_ =
        named(new QPushButton(QStringLiteral("应用"), this), QStringLiteral("按钮_应用"), QStringLiteral("应用"));
    close_button_ =
        named(new QPushButton(QStringLiteral("关闭"), this), QStringLiteral("按钮_关闭"), QStringLiteral("关闭"));
    // A dialog's push buttons are auto-default in Qt, so Enter could otherwise press one, such as
    // the one that changes servers.
    for (auto* button : {plan_button_, apply_button_, close_button_}) button->setAutoDefault(false);
    apply_button_->setEnabled(false);
    buttons->addWidget(plan_button_);
    buttons->addStretch();
    buttons->addWidget(apply_button_);
    buttons->addWidget(close_button_);
    layout->addLayout(buttons);

    connect(plan_button_, &QPushButton::clicked, this, &PluginSetDialog::make_plan);
    connect(apply_button_, &QPushButton::clicked, this, &PluginSetDialog::apply_plan);
    connect(close_button_, &QPushButton::clicked, this, &QDialog::reject);
    // A plan is for the servers it was made for: another choice needs another plan.
    connect(list_, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem*, int column) {
        if (column == kServer && !busy_) forget_plan();
    });
}

// closed_ is cleared on each show, but the automatic plan is made on the first one only; after
// that the user asks for it with the button.
void PluginSetDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    closed_ = false;
    if (planned_once_) return;
    planned_once_ = true;
    // After the first paint, so the dialog is there while the service answers.
    QTimer::singleShot(0, this, &PluginSetDialog::make_plan);
}

// Reject, accept and the window's close button all end here, so this one override is enough to
// mark a run as abandoned. The flags are set before the base class hides the dialog and emits its
// signals.
void PluginSetDialog::done(int result) {
    closed_ = true;
    if (run_) run_->abandoned = true;
    QDialog::done(result);
}

// The test holds a QPointer rather than this, so it can still be asked after the dialog has been
// destroyed, and then answers that the window is gone.
WindowBoundCall PluginSetDialog::bound_call() {
    const QPointer<PluginSetDialog> self(this);
    return WindowBoundCall(ui_, account_, settings_, [self] { return !self || self->closed(); });
}

void PluginSetDialog::forget_plan() {
    // Each setText below would emit itemChanged; none of them is a choice by the user.
    const QSignalBlocker quiet(list_);
    for (auto& row : rows_) {
        row.plan.reset();
        for (int column : {kInstall, kUninstall, kOutcome}) row.item->setText(column, QString());
        row.item->setToolTip(kOutcome, QString());
    }
    update_apply_button();
}

void PluginSetDialog::set_busy(bool busy) {
    // The check boxes are frozen while busy; changing their flags is no change of choice.
    busy_ = true;
    plan_button_->setEnabled(!busy);
    for (auto& row : rows_) {
        const Qt::ItemFlags flags = row.item->flags();
        row.item->setFlags(busy ? flags & ~Qt::ItemIsUserCheckable : flags | Qt::ItemIsUserCheckable);
    }
    // Set before update_apply_button, which reads it: with the old value the button would stay off
    // after a run.
    busy_ = busy;
    if (busy) {
        apply_button_->setEnabled(false);
        setCursor(Qt::BusyCursor);
    } else {
        unsetCursor();
        update_apply_button();
    }
}

// Apply needs at least one row whose plan holds changes. Rows without a plan, or already in line,
// do not enable it.
void PluginSetDialog::update_apply_button() {
    bool changes = false;
    for (const auto& row : rows_) changes = changes || (row.plan && !row.plan->in_line());
    apply_button_->setEnabled(changes && !busy_);
}

void PluginSetDialog::make_plan() {
    if (busy_) return;
    // Dropped before the checks below, so a plan that cannot be made again does not leave the old
    // one ready to apply.
    forget_plan();
    if (const auto message = service::missing_account_message(account_)) {
        ui_.show_message(*message, MessageIcon::None);
        return;
    }
    if (like_.key.empty()) {
        // The service would only refuse it: nothing is sent.
        ui_.show_message(text::message(messages::plan_like_without_key) + like_.name, MessageIcon::Warning);
        return;
    }
    std::vector<Row*> checked;
    // Pointers into rows_ stay valid through the run because rows are added only in the
    // constructor.
    for (auto& row : rows_)
        if (row.item->checkState(kServer) == Qt::Checked) checked.push_back(&row);
    if (checked.empty()) return;

    set_busy(true);
    const WindowBoundCall call = bound_call();
    // The wanted set first: when it cannot be had, no other server is asked.
    const service::FetchedPlugins like_list = service::fetch_plugin_list(call.context(), like_.key);
    // Asked before any member is touched: the dialog may be closed or destroyed by the time the
    // answer is here.
    if (call.gone()) return;
    if (!like_list.plugins) {
        set_busy(false);
        ui_.show_message(text::message(messages::plan_like_list_failed) + like_list.failure.message,
                         MessageIcon::Error);
        return;
    }
    const std::vector<Text> wanted = service::plugin_ids(*like_list.plugins);
    progress_->setRange(0, static_cast<int>(checked.size()));
    progress_->setValue(0);
    // Each server's key copied out, and its list's outcome kept apart, for the worker threads.
    std::vector<Text> keys;
    for (const Row* row : checked) keys.push_back(row->server.key);
    // Sized up front, so each worker writes only its own element and nothing is reallocated; the
    // window's thread reads element i only after work i has ended.
    std::vector<service::FetchedPlugins> fetched(checked.size());
    const bool finished = run_at_once(
        checked.size(),
        [&](std::size_t i, const service::ServiceContext& context) {
            if (keys[i].empty()) {
                fetched[i].failure.message = text::message(messages::server_key_missing);  // nothing to ask
            } else {
                fetched[i] = service::fetch_plugin_list(context, keys[i]);
            }
        },
        [&](std::size_t i) {
            Row& row = *checked[i];
            // A failed fetch leaves the row without a plan, so apply_plan passes it over while the
            // other servers can still be changed.
            if (fetched[i].plugins) {
                row.plan = service::plan_server(wanted, *fetched[i].plugins);
                row.item->setText(kInstall, ids_text(row.plan->install));
                row.item->setText(kUninstall, ids_text(row.plan->uninstall));
                if (row.plan->in_line()) row.item->setText(kOutcome, to_qstring(text::message(messages::plan_in_line)));
            } else {
                row.item->setText(kOutcome, to_qstring(fetched[i].failure.message));
                row.item->setToolTip(kOutcome, QString::fromStdString(fetched[i].failure.reason));
            }
            progress_->setValue(progress_->value() + 1);
        });
    if (finished) set_busy(false);
}

void PluginSetDialog::apply_plan() {
    if (busy_) return;
    std::vector<Row*> changing;
    int total = 0;
    for (auto& row : rows_) {
        if (!row.plan || row.plan->in_line()) continue;
        changing.push_back(&row);
        // The bar counts single changes, not servers: plans of 3 and 2 changes give a range of 0
        // to 5.
        total += static_cast<int>(row.plan->changes());
    }
    if (changing.empty()) return;
    set_busy(true);
    progress_->setRange(0, total);
    progress_->setValue(0);
    // Copied out for the worker threads: the rows are the dialog's, the requests go out all the same.
    std::vector<Text> keys;
    std::vector<service::ServerPlan> plans;
    for (const Row* row : changing) {
        keys.push_back(row->server.key);
        plans.push_back(*row->plan);
    }
    std::vector<service::ApplyOutcome> outcomes(changing.size());
    const bool finished = run_at_once(
        changing.size(),
        [&](std::size_t i, const service::ServiceContext& context) {
            outcomes[i] = service::apply_server_plan(context, keys[i], plans[i], [this] {
                // Heard on the worker thread; the bar moves on the window's (the dialog outlives
                // the run: run_at_once returns only once every work is over).
                QMetaObject::invokeMethod(
                    this,
                    [this] {
                        if (!closed()) progress_->setValue(progress_->value() + 1);
                    },
                    Qt::QueuedConnection);
            });
        },
        [&](std::size_t i) {
            const auto& outcome = outcomes[i];
            changing[i]->item->setText(kOutcome, to_qstring(service::outcome_message(outcome, plans[i])));
            // Why it failed (D24), beside the message.
            changing[i]->item->setToolTip(kOutcome, QString::fromStdString(outcome.failure.reason));
            // What failed is not done: the rest of that server's changes leave the bar's count.
            if (!outcome.ok)
                progress_->setValue(
                    progress_->value() +
                    static_cast<int>(plans[i].changes() - outcome.installed.size() - outcome.uninstalled.size()));
            // An applied plan is spent, even when it failed part way: the button stays off until a
            // new plan is made from the server's actual list. The messages above use the copy in
            // plans.
            changing[i]->plan.reset();
        });
    if (finished) set_busy(false);
}

namespace {

// What a worker thread's calls get: the core holds back what they would show, and window events
// are the window thread's to run.
class WorkerInterface : public UserInterface {
public:
    using UserInterface::show_message;
    void show_message(const Text&, MessageIcon, const Reason&) override {}
    void process_events() override {}
};

}  // namespace

// Calls work(i) on a worker thread and then(i) on the window's thread, for each i below count, and
// returns false if the dialog was closed meanwhile. The order in which servers finish is not
// fixed. count must be at least 1, since only a finished work ends the event loop; both callers
// return early on an empty selection.
bool PluginSetDialog::run_at_once(std::size_t count,
                                  const std::function<void(std::size_t, const service::ServiceContext&)>& work,
                                  const std::function<void(std::size_t)>& then) {
    const auto run = std::make_shared<RunState>();
    // done() reaches the run through run_. The state is shared, so the workers and queued calls
    // keep it alive on their own.
    run_ = run;
    // Quitting the program waits for the changes under way (D11), as for an install.
    const CommittedWork whole_run(ui_);
    QEventLoop loop;
    std::size_t over = 0;
    std::atomic<std::size_t> next{0};
    {
        std::vector<std::jthread> workers;
        // No more threads than servers: 2 servers start at most 2 threads, however high the limit
        // is.
        const std::size_t threads = std::min<std::size_t>(kServersAtOnce, count);
        for (std::size_t w = 0; w < threads; ++w) {
            workers.emplace_back([&, run] {
                WorkerInterface quiet;
                const service::ServiceContext context{account_, settings_, quiet,
                                                      [run] { return run->abandoned.load(); }};
                // The atomic counter hands each index to one thread. With count 3 the threads draw
                // 0, 1 and 2 between them, and a thread that draws 3 or more ends.
                for (std::size_t i = next++; i < count; i = next++) {
                    work(i, context);
                    // Queued after every progress step of the same thread, so it comes after them.
                    QMetaObject::invokeMethod(
                        &loop,
                        [&, i, run] {
                            // An abandoned run no longer touches the rows, but its works are still
                            // counted below, or the event loop would never end.
                            if (!run->abandoned) then(i);
                            if (++over == count) loop.quit();
                        },
                        Qt::QueuedConnection);
                }
            });
        }
        // Returns once the last work has been counted. Leaving the block then joins the threads,
        // while the loop and counters they refer to still exist.
        loop.exec();
    }
    return !run->abandoned;
}

}  // namespace upm::gui
