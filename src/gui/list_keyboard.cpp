#include "gui/list_keyboard.hpp"

#include <QContextMenuEvent>
#include <QEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMenu>
#include <QPointer>
#include <QTreeWidget>

namespace upm::gui {
namespace {

class MenuKeys : public QObject {
public:
    MenuKeys(QTreeWidget& list, QMenu& menu) : QObject(&list), list_(list), menu_(&menu) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != &list_ || !menu_) return QObject::eventFilter(watched, event);
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Menu || (key->key() == Qt::Key_F10 && key->modifiers() == Qt::ShiftModifier)) {
                pop_up_menu_at_selection(list_, *menu_);
                return true;
            }
        } else if (event->type() == QEvent::ContextMenu &&
                   static_cast<QContextMenuEvent*>(event)->reason() == QContextMenuEvent::Keyboard) {
            pop_up_menu_at_selection(list_, *menu_);
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QTreeWidget& list_;
    QPointer<QMenu> menu_;
};

}  // namespace

void select_the_focused_row(QTreeWidget& list) {
    QItemSelectionModel* selection = list.selectionModel();
    QObject::connect(selection, &QItemSelectionModel::currentChanged, &list,
                     [selection](const QModelIndex& current, const QModelIndex&) {
                         if (!current.isValid() || selection->isSelected(current)) return;
                         selection->select(current, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
                     });
}

void open_menu_from_keyboard(QTreeWidget& list, QMenu& menu) { list.installEventFilter(new MenuKeys(list, menu)); }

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
