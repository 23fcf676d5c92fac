#pragma once
// One QApplication for a whole test program, made before the first test and gone before main
// returns. The windows run offscreen (unless the caller chose a platform), and the APPKEY key
// file goes to a folder of this run, never to the user's own configuration, whatever the
// environment the test was started with. Including this header registers it.

#include <gtest/gtest.h>

#include <QApplication>
#include <QByteArray>
#include <memory>

#include "temp_dir.hpp"

namespace upm::testing {

class QtTestEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // Under Wine the platform and its fonts folder come as UPM_QT_QPA_PLATFORM and
        // UPM_QT_QPA_FONTDIR (tools/wine/wine-run): Wine drops the QT_* variables.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
            const QByteArray named = qgetenv("UPM_QT_QPA_PLATFORM");
            qputenv("QT_QPA_PLATFORM", named.isEmpty() ? QByteArray("offscreen") : named);
        }
        // The offscreen platform's fonts on Windows, which come from this folder alone.
        if (qEnvironmentVariableIsEmpty("QT_QPA_FONTDIR") && !qEnvironmentVariableIsEmpty("UPM_QT_QPA_FONTDIR"))
            qputenv("QT_QPA_FONTDIR", qgetenv("UPM_QT_QPA_FONTDIR"));
        config_home_ = std::make_unique<TempDir>();
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(config_home_->path().string()));
        application_ = std::make_unique<QApplication>(argc_, argv_);
    }
    void TearDown() override {
        application_.reset();
        config_home_.reset();
    }

private:
    int argc_ = 1;
    char name_[9] = "upm_test";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<TempDir> config_home_;
    std::unique_ptr<QApplication> application_;
};

// An inline variable: registered once per test program, however many files include this.
[[maybe_unused]] inline ::testing::Environment* const qt_test_environment =
    ::testing::AddGlobalTestEnvironment(new QtTestEnvironment);

}  // namespace upm::testing
