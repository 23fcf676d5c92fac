#pragma once
// Lists that keep the order they were filled in until the user clicks a column header; from then
// on they sort by that column (a second click reverses it), numeric ids as numbers.

#include <QTreeWidget>
#include <QTreeWidgetItem>

namespace upm::gui {

// Role under which a row may hold the number its column sorts by (the plugin lists keep the
// integer value of the id in column 0 under it).
inline constexpr int kSortNumberRole = Qt::UserRole;

class ListRow : public QTreeWidgetItem {
public:
    using QTreeWidgetItem::QTreeWidgetItem;
    bool operator<(const QTreeWidgetItem& other) const override;
};

// Header clicks sort the list; rows added later take their place in the chosen order.
void sort_on_header_click(QTreeWidget& list);

}  // namespace upm::gui
