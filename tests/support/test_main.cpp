#include <QApplication>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "foundation/NetworkPolicy.h"
#include "support/LayoutCheck.h"
#include "support/TestSupport.h"

// Every test binary runs with a QApplication (offscreen unless the test
// command asks for xcb) and with XDG folders inside a private temporary
// folder, so no test touches the user's real configuration; requests may go
// to this machine only (the tests' own servers), never to a real service.
// A warning Qt logs about a window, widget or painter anywhere fails the
// test that was running.
// Every test runs in UTC with the C locale (UTF-8), whatever the machine's
// own settings; a test about another time zone or language sets its own.
//
// Temporary files go to a folder of this run's own, removed with all it holds
// when the program ends: a test's folder that Qt cannot remove (names that
// are not UTF-8, a folder written again after its QTemporaryDir went) is
// not left behind on the machine.
namespace {
struct RunTemporaryFolder {
    std::string path;
    bool owned = false;
    RunTemporaryFolder()
    {
        const char *outer = std::getenv("TMPDIR");
        const std::string outerPath = outer && *outer ? outer : "/tmp";
        // A copy of this program started by a test (a death test's child)
        // shares the folder of the run that started it.
        const char *shared = std::getenv("TARROWIN_TEST_RUN_TMPDIR");
        if (shared && outerPath == shared) {
            path = shared;
            return;
        }
        // What tests keep for a person to look at stays where it was.
        setenv("TARROWIN_TEST_OUTPUT", (outerPath + "/tarrowin-test-output").c_str(), 0);
        // A short name: sockets are made in folders below it.
        std::string pattern = outerPath + "/tarrowin-tests-XXXXXX";
        if (mkdtemp(pattern.data())) {
            path = pattern;
            owned = true;
            setenv("TMPDIR", path.c_str(), 1);
            setenv("TARROWIN_TEST_RUN_TMPDIR", path.c_str(), 1);
        }
    }
    ~RunTemporaryFolder()
    {
        std::error_code ignored;
        if (owned)
            std::filesystem::remove_all(path, ignored);
    }
};
} // namespace

int main(int argc, char **argv)
{
    const RunTemporaryFolder temporary;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("TZ", "UTC");
    qputenv("LANG", "C.UTF-8");
    qputenv("LC_ALL", "C.UTF-8");
    qunsetenv("LANGUAGE");
    QTemporaryDir home;
    TestSupport::isolateXdgFolders(home.path());
    NetworkPolicy::setLoopbackOnly(true);
    LayoutCheck::installMessageHandler();
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    ::testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
