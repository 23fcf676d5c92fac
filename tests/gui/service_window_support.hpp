#pragma once
// Shared set-up of the window tests: one QApplication on the offscreen platform, and small
// helpers to read a QTreeWidget and to reach a menu item by its caption.

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTreeWidget>
#include <string>
#include <vector>

#include "gui/qt_text.hpp"
#include "service_test_support.hpp"

namespace upm::testing {

inline void ensure_application() {
    static int argc = 1;
    static char name[] = "service_windows_test";
    static char* argv[] = {name, nullptr};
    // Never a real display, even when run by hand. Under Wine the platform and its fonts folder
    // come as UPM_QT_QPA_PLATFORM and UPM_QT_QPA_FONTDIR (tools/wine/wine-run): Wine drops the
    // QT_* variables.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        const QByteArray named = qgetenv("UPM_QT_QPA_PLATFORM");
        qputenv("QT_QPA_PLATFORM", named.isEmpty() ? QByteArray("offscreen") : named);
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_FONTDIR") && !qEnvironmentVariableIsEmpty("UPM_QT_QPA_FONTDIR"))
        qputenv("QT_QPA_FONTDIR", qgetenv("UPM_QT_QPA_FONTDIR"));
    if (!QApplication::instance()) new QApplication(argc, argv);
}

// One row of a list as UTF-8 texts, column by column.
inline std::vector<std::string> row_texts(const QTreeWidgetItem& row) {
    std::vector<std::string> out;
    for (int column = 0; column < row.columnCount(); ++column) out.push_back(row.text(column).toStdString());
    return out;
}

inline std::vector<std::vector<std::string>> rows_of(const QTreeWidget& list) {
    std::vector<std::vector<std::string>> out;
    for (int i = 0; i < list.topLevelItemCount(); ++i) out.push_back(row_texts(*list.topLevelItem(i)));
    return out;
}

inline std::vector<std::string> column_of(const QTreeWidget& list, int column) {
    std::vector<std::string> out;
    for (int i = 0; i < list.topLevelItemCount(); ++i) out.push_back(list.topLevelItem(i)->text(column).toStdString());
    return out;
}

inline std::vector<std::string> headers_of(const QTreeWidget& list) { return row_texts(*list.headerItem()); }

// Selects the row whose column 0 is the given id (UTF-8); false when there is none.
inline bool select_row(QTreeWidget& list, const std::string& id) {
    for (int i = 0; i < list.topLevelItemCount(); ++i) {
        auto* row = list.topLevelItem(i);
        if (row->text(0).toStdString() != id) continue;
        list.setCurrentItem(row);
        return row->isSelected();
    }
    return false;
}

inline QAction* menu_item(QMenu& menu, const QString& caption) {
    for (auto* action : menu.actions())
        if (action->text() == caption) return action;
    return nullptr;
}

// The record of the stand-in service without the /sort requests' sign checks: endpoint and
// whether the sign was accepted ("-" for /sort).
inline std::vector<std::string> endpoints_with_signs(const StandInService& service) {
    std::vector<std::string> out;
    for (const auto& r : service.requests())
        out.push_back(r.endpoint + (r.sign_ok ? (*r.sign_ok ? " ok" : " refused") : ""));
    return out;
}

}  // namespace upm::testing
