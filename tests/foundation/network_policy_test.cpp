/*
 * Tests which addresses requests may go to while the process-wide loopback switch is on, and that
 * turning it off opens the rest.
 */
#include "foundation/NetworkPolicy.h"

#include <QUrl>

#include <gtest/gtest.h>

// The test programs run with requests kept on this machine.
TEST(NetworkPolicyTest, TestsReachOnlyThisMachine)
{
    const struct {
        const char *url;
        bool allowed;
    } cases[] = {
        {"http://127.0.0.1:8080/x", true},
        {"http://127.1.2.3/", true},
        {"http://localhost/", true},
        {"http://[::1]:9/", true},
        {"file:///tmp/cover.png", true},
        {"https://lrclib.net/api/get", false},
        {"https://128.0.0.1/", false},
        {"https://127.0.0.1.example.com/", false},
        {"https://127.0.0.300/", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(NetworkPolicy::allows(QUrl(QString::fromLatin1(c.url))), c.allowed) << c.url;

    // The switch outlives this test, so it is set back below.
    NetworkPolicy::setLoopbackOnly(false);
    EXPECT_TRUE(NetworkPolicy::allows(QUrl(QStringLiteral("https://lrclib.net/api/get"))));
    NetworkPolicy::setLoopbackOnly(true);
}
