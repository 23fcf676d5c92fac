#pragma once
// The keyboard in the lists whose rows have a menu: the row the keyboard puts the focus on is the
// selected row, and the Menu key (or Shift+F10) opens the menu on it.

class QMenu;
class QTreeWidget;

namespace upm::gui {

// Tab (or Shift+Tab) into the list selects the row that takes the focus (the first one when
// none had it), as the arrow keys do; the Menu key and Shift+F10 pop up menu beside the
// selected row, on its first item, so Return alone then acts on it. A row that shows the focus
// without being selected is selected first: the keys act on what the list shows. The mouse keeps
// the list view's own ways (a right-click on empty space leaves the selection as it is).
void drive_from_keyboard(QTreeWidget& list, QMenu& menu);

// The popup the two keys open: beside the selected row, at the list's top without one.
void pop_up_menu_at_selection(QTreeWidget& list, QMenu& menu);

}  // namespace upm::gui
