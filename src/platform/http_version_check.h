#pragma once

#include "core/shell/version_check.h"

#include <QObject>

#include <cstddef>
#include <functional>
#include <string>

namespace corvane::platform {

// The version check over HTTP: a GET of the update-information address, answered through the
// callback once the reply is in. The windows stay responsive meanwhile; the request ends at a
// deadline, and a reply larger than the cap is dropped unread. Every failure answers "no newer
// version", silently.
class HttpVersionCheck : public core::VersionCheck {
public:
    static constexpr int default_deadline_ms = 10000;
    static constexpr std::size_t default_body_cap = 4096;

    explicit HttpVersionCheck(std::string url, int deadline_ms = default_deadline_ms,
                              std::size_t body_cap = default_body_cap);
    // Requests still under way are dropped without answering.
    ~HttpVersionCheck() override;

    void Check_Version(std::function<void(bool newer)> done) override;

private:
    std::string url_;
    int deadline_ms_;
    std::size_t body_cap_;
    QObject requests_; // parent of the requests under way
};

// Sends an HTTP/1.0 GET and hands its reply body to done, or an empty text when the request
// fails, answers with a status other than 2xx, runs past deadline_ms or sends a body larger
// than body_cap. Answers once, at once for an address it cannot use, otherwise later. The
// request belongs to owner: deleting owner drops it without an answer.
void http_get(QObject* owner, const std::string& url, int deadline_ms, std::size_t body_cap,
              std::function<void(std::string body)> done);

} // namespace corvane::platform
