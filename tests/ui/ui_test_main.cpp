// Runs the window tests on Qt's offscreen platform: real widgets, no display needed.
#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
#ifdef _WIN32
    // Offscreen on Windows, Qt draws with the fonts of one folder: the system's (which holds
    // Verdana), or the one the build names (under Wine, the host's DejaVu fonts).
    if (qEnvironmentVariableIsEmpty("QT_QPA_FONTDIR")) {
        const QByteArray fonts = sizeof(CORVANE_TEST_FONT_DIR) > 1
                                     ? QByteArray(CORVANE_TEST_FONT_DIR)
                                     : qgetenv("WINDIR") + "\\Fonts";
        qputenv("QT_QPA_FONTDIR", fonts);
    }
#endif
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
