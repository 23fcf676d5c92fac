#pragma once
// "应用到其他服务器": the plugins of the plugin window's server given to other servers. It lists
// the other servers with check boxes (those with a key checked), shows the plan for the checked
// ones (from lists fetched now), and "应用" runs it server by server with a progress bar, each
// server's outcome in its row. Closed during the run, the change under way finishes (D11), none
// begins after it, and nothing more is shown.

#include <QDialog>
#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "servers/server_entry.hpp"
#include "service/account.hpp"
#include "service/plugin_set_plan.hpp"
#include "service/service_context.hpp"
#include "service/service_settings.hpp"
#include "text/user_interface.hpp"

class QLabel;
class QProgressBar;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace upm::gui {

class WindowBoundCall;

class PluginSetDialog : public QDialog {
    Q_OBJECT

public:
    // like is the server whose plugins the others get; others are listed in the order given. The
    // plan is made once the dialog is first shown.
    PluginSetDialog(const service::Account& account, servers::ServerEntry like,
                    std::vector<servers::ServerEntry> others, const service::ServiceSettings& settings,
                    UserInterface& ui, QWidget* parent = nullptr);

    // "查看计划": the like-server's list and every checked server's, fetched now, and what each
    // checked server needs.
    void make_plan();
    // "应用": the plan's changes, server by server.
    void apply_plan();

    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    enum Column { kServer, kInstall, kUninstall, kOutcome };
    struct Row {
        servers::ServerEntry server;
        QTreeWidgetItem* item = nullptr;
        std::optional<service::ServerPlan> plan;
    };

    // What a run of the worker threads shares with the window: once the dialog is closed, no
    // call begins.
    struct RunState {
        std::atomic<bool> abandoned{false};
    };
    static constexpr std::size_t kServersAtOnce = 4;

    WindowBoundCall bound_call();
    // work(i) for every i below count, up to kServersAtOnce servers at once on threads of their
    // own (each server's calls in order on one of them), then(i) on the window's thread as each is
    // over, while window events run. Returns once every work is over, the dialog closed or not (a
    // change once begun is finished); false when it was closed meanwhile, and then(i) was not run
    // since.
    bool run_at_once(std::size_t count, const std::function<void(std::size_t, const service::ServiceContext&)>& work,
                     const std::function<void(std::size_t)>& then);
    bool closed() const { return closed_; }
    void forget_plan();
    void set_busy(bool busy);
    void update_apply_button();

    const service::Account& account_;
    const servers::ServerEntry like_;
    const service::ServiceSettings& settings_;
    UserInterface& ui_;
    std::vector<Row> rows_;
    QTreeWidget* list_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QPushButton* plan_button_ = nullptr;
    QPushButton* apply_button_ = nullptr;
    QPushButton* close_button_ = nullptr;
    std::shared_ptr<RunState> run_;
    bool busy_ = false;
    bool planned_once_ = false;
    bool closed_ = false;
};

}  // namespace upm::gui
