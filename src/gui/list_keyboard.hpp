#pragma once
// The keyboard in the lists whose rows have a menu: the row the keyboard stands on is the
// selected row, and the Menu key (or Shift+F10) opens the menu on it.

class QMenu;
class QTreeWidget;

namespace upm::gui {

// Whenever the list's current row changes (Tab into the list puts it on the first row, the arrow
// keys move it), that row becomes the selected one, so the menu items act on the row that shows
// the focus instead of reporting that none is chosen.
void select_the_focused_row(QTreeWidget& list);

// The Menu key and Shift+F10 in the list pop up menu beside the selected row (at the list's top
// without one), on its first item, so Return alone then acts on it.
void open_menu_from_keyboard(QTreeWidget& list, QMenu& menu);

// The popup itself, as the two keys open it.
void pop_up_menu_at_selection(QTreeWidget& list, QMenu& menu);

}  // namespace upm::gui
