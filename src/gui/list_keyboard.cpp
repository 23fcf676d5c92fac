#include "gui/list_keyboard.hpp"

#include <QContextMenuEvent>
#include <QEvent>
#include <QFocusEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMenu>
#include <QPointer>
#include <QTreeWidget>

namespace upm::gui {
namespace {

// The row with the focus becomes the only selected one.
void select_the_focused_row(QTreeWidget& list) {
    QTreeWidgetItem* row = list.currentItem();
    if (!row) row = list.topLevelItem(0);
    if (!row || row->isSelected()) return;
    list.setCurrentItem(row, 0, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

class KeyboardDriver : public QObject {
public:
    KeyboardDriver(QTreeWidget& list, QMenu& menu) : QObject(&list), list_(list), menu_(&menu) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != &list_ || !menu_) return QObject::eventFilter(watched, event);
        switch (event->type()) {
        case QEvent::FocusIn: {
            // Before the view's own handling, which would put the focus on the first row without
            // selecting it. Other reasons (a closed popup, an activated window) change nothing.
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason) select_the_focused_row(list_);
            break;
        }
        case QEvent::KeyPress: {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Menu || (key->key() == Qt::Key_F10 && key->modifiers() == Qt::ShiftModifier)) {
                open_menu();
                return true;
            }
            break;
        }
        case QEvent::ContextMenu:
            if (static_cast<QContextMenuEvent*>(event)->reason() == QContextMenuEvent::Keyboard) {
                open_menu();
                return true;
            }
            break;
        default: break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void open_menu() {
        if (list_.currentItem()) select_the_focused_row(list_);
        pop_up_menu_at_selection(list_, *menu_);
    }

    QTreeWidget& list_;
    QPointer<QMenu> menu_;
};

}  // namespace

void drive_from_keyboard(QTreeWidget& list, QMenu& menu) { list.installEventFilter(new KeyboardDriver(list, menu)); }

void pop_up_menu_at_selection(QTreeWidget& list, QMenu& menu) {
    QPoint at(0, 0);
    const QList<QTreeWidgetItem*> rows = list.selectedItems();
    if (!rows.isEmpty()) {
        list.scrollToItem(rows.front());
        const QRect row = list.visualItemRect(rows.front());
        at = QPoint(row.left() + 8, row.bottom());
    }
    menu.popup(list.viewport()->mapToGlobal(at));
    // Opened from the keyboard, the menu starts on its first item, as it is drawn.
    for (QAction* action : menu.actions()) {
        if (action->isSeparator() || !action->isEnabled()) continue;
        menu.setActiveAction(action);
        break;
    }
}

}  // namespace upm::gui
