#include "local_http_server.h"

#include "core/common/product.h"
#include "platform/http_version_check.h"

#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace corvane::test {
namespace {

// Runs one check and waits for its answer; nothing when none came in 5 s.
std::optional<bool> run_check(platform::HttpVersionCheck& check) {
    std::optional<bool> newer;
    check.Check_Version([&](bool answer) { newer = answer; });
    (void)QTest::qWaitFor([&] { return newer.has_value(); }, 5000);
    return newer;
}

std::string version_url(const LocalHttpServer& server) {
    return core::WebLinks{server.host()}.version_check();
}

TEST(HttpVersionCheck, RepliesAndStatuses) {
    LocalHttpServer server;
    platform::HttpVersionCheck check(version_url(server));
    struct Case {
        int status;
        const char* body;
        bool send_length;
        bool newer;
    };
    const Case cases[] = {
        {200, "VER. 1.306", true, true},
        {200, "VER. 1.306\r\n", false, true}, // the body runs to the end of the connection
        {200, "VER. 1.305", true, false},
        {200, "ver. 2.000", true, true},
        {200, "VER. 1,306", true, true},
        {200, "VER. 1.3", true, false},
        {200, "VER. 10.000", true, false},
        {200, "", true, false},
        {200, "<html><body><h1>Server Error</h1><p>VER. 1.306</p></body></html>", true, false},
        {404, "VER. 1.306", true, false},
        {500, "VER. 1.306", true, false},
    };
    for (const Case& c : cases) {
        server.status = c.status;
        server.body = c.body;
        server.send_length = c.send_length;
        EXPECT_EQ(run_check(check), std::optional<bool>(c.newer)) << c.status << " " << c.body;
    }

    const QList<QByteArray> lines = server.request.split('\n');
    EXPECT_EQ(lines.value(0), "GET /home/download/GetversionSW.asp?nomesw=CX30512 HTTP/1.0\r");
    EXPECT_TRUE(lines.contains("Host: " + QByteArray::fromStdString(server.host()) + "\r"));
    EXPECT_TRUE(lines.contains(
        "Accept: text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8\r"));
}

TEST(HttpVersionCheck, FailuresAnswerNoNewerVersion) {
    // A server that accepts the connection and never answers: the deadline ends the request.
    LocalHttpServer silent;
    silent.answer = false;
    platform::HttpVersionCheck short_deadline(version_url(silent), 100);
    EXPECT_EQ(run_check(short_deadline), std::optional<bool>(false));

    // A body past the cap is dropped as soon as it passes it: the deadline is far off and the
    // connection stays open.
    LocalHttpServer oversized;
    oversized.body = "VER. 1.306" + QByteArray(5000, ' ');
    oversized.send_length = false;
    oversized.close_after = false;
    platform::HttpVersionCheck capped(version_url(oversized), 60000);
    EXPECT_EQ(run_check(capped), std::optional<bool>(false));

    // Nothing listens on the port any more.
    LocalHttpServer gone;
    const std::string url = version_url(gone);
    gone.stop();
    platform::HttpVersionCheck refused(url);
    EXPECT_EQ(run_check(refused), std::optional<bool>(false));

    platform::HttpVersionCheck not_http("ftp://127.0.0.1/version");
    EXPECT_EQ(run_check(not_http), std::optional<bool>(false));
}

TEST(HttpVersionCheck, DroppedCheckNeverAnswers) {
    LocalHttpServer slow;
    slow.answer = false;
    bool answered = false;
    auto check = std::make_unique<platform::HttpVersionCheck>(version_url(slow), 50);
    check->Check_Version([&](bool) { answered = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !slow.request.isEmpty(); }, 5000));
    check.reset();
    QTest::qWait(100);
    EXPECT_FALSE(answered);
}

} // namespace
} // namespace corvane::test
