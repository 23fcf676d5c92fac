#pragma once
// Finds a window's control by its form name (its objectName), failing the test when it is missing.

#include <gtest/gtest.h>

#include <QString>
#include <QWidget>

namespace upm::testing {

template <typename W>
W* child(QWidget& window, const char* name) {
    W* widget = window.findChild<W*>(QString::fromUtf8(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
}

}  // namespace upm::testing
