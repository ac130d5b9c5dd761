#include <QCoreApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    // No keychain service in unit tests: the session store must notice that by itself.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
