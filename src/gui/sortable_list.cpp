/*
 * Orders rows by the number kept under kSortNumberRole when both have one, otherwise by
 * locale-aware text, and leaves sorting off until the first header click.
 */
#include "gui/sortable_list.hpp"

#include <QHeaderView>

namespace upm::gui {

bool ListRow::operator<(const QTreeWidgetItem& other) const {
    const int column = treeWidget() ? treeWidget()->sortColumn() : 0;
    const QVariant mine = data(column, kSortNumberRole);
    const QVariant theirs = other.data(column, kSortNumberRole);
    const auto number = [](const QVariant& value) {
        return value.typeId() == QMetaType::Int || value.typeId() == QMetaType::LongLong;
    };
    // Numbers put 9 before 10, where text would put "10" first; equal numbers fall through to the
    // text.
    if (number(mine) && number(theirs) && mine.toLongLong() != theirs.toLongLong())
        return mine.toLongLong() < theirs.toLongLong();
    return text(column).localeAwareCompare(other.text(column)) < 0;
}

void sort_on_header_click(QTreeWidget& list) {
    QHeaderView* header = list.header();
    header->setSectionsClickable(true);
    QObject::connect(header, &QHeaderView::sectionClicked, &list, [&list, header](int column) {
        if (list.isSortingEnabled()) return;  // the view sorts on the indicator's changes itself
        // The indicator is set first because enabling sorting sorts at once by the column it
        // shows.
        header->setSortIndicatorShown(true);
        header->setSortIndicator(column, Qt::AscendingOrder);
        list.setSortingEnabled(true);
    });
}

}  // namespace upm::gui
