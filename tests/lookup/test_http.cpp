/*
 * Sends requests through the HTTP client to small local servers and checks both ends: what the
 * server recorded and what the response reports. The tests fill in a Request, pass it to send(),
 * and then read the status, body or error, with failures showing up as response fields and not as
 * exceptions. Servers live inside each test, so no handlers or recorded requests are shared. The
 * remaining cases cover form encoding, Retry-After parsing, redirects, time limits and keeping
 * credentials out of error texts.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "lookup/services/http_client.h"
#include "tests/lookup/fake_services.h"

namespace {

using lookup::http::Request;
using lookup::http::send;
using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

TEST(FormEncode, KeysAndValuesAreEscapedAndJoined) {
    // A space becomes "+", so a real plus sign has to become %2B or the server would read it as a
    // space.
    EXPECT_EQ(lookup::http::form_encode({{"q", "a b"}, {"inc", "x+y"}}), "q=a+b&inc=x%2By");
}

TEST(RetryAfter, WholeAndDecimalSecondsOnly) {
    EXPECT_EQ(lookup::http::retry_after_seconds("2"), 2.0);
    EXPECT_EQ(lookup::http::retry_after_seconds(" 1.5 "), 1.5);
    // The date form of Retry-After is valid HTTP but gives no value here, just like empty or
    // negative text.
    EXPECT_FALSE(lookup::http::retry_after_seconds("Wed, 21 Oct 2015 07:28:00 GMT"));
    EXPECT_FALSE(lookup::http::retry_after_seconds(""));
    EXPECT_FALSE(lookup::http::retry_after_seconds("-1"));
}

TEST(Http, QueryAndHeadersArriveAsSent) {
    fakes::FakeServer server;
    // Registered as "/ws", this also answers the longer /ws/2/release requested below.
    server.json("GET", "/ws", R"({"ok": true})");
    Request r;
    r.url = server.url() + "/ws/2/release";
    // The plus sign, the quotes and the accented letters all need escaping, so they arrive
    // unchanged only if the client encodes them properly.
    r.query = {{"query", "catno:UICY-1234 AND label:\"Blue+Note\""}, {"fmt", "json"}, {"name", "Été"}};
    r.headers = {{"User-Agent", "pellora/1.0 (personal project)"}, {"X-Test", "1"}};
    const auto response = send(r);
    ASSERT_TRUE(response.ok()) << response.error;
    EXPECT_EQ(response.body, R"({"ok": true})");
    const auto seen = server.requests();
    // Stops the test unless exactly one request was recorded, because seen[0] is read below.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "GET");
    EXPECT_EQ(seen[0].path, "/ws/2/release");
    EXPECT_EQ(seen[0].param("query"), "catno:UICY-1234 AND label:\"Blue+Note\"");
    EXPECT_EQ(seen[0].param("name"), "Été");
    EXPECT_EQ(seen[0].header("User-Agent"), "pellora/1.0 (personal project)");
    EXPECT_EQ(seen[0].header("X-Test"), "1");
}

TEST(Http, PostSendsAFormBody) {
    fakes::FakeServer server;
    server.json("POST", "/v2/lookup", R"({"status": "ok"})");
    Request r;
    r.method = "POST";
    r.url = server.url() + "/v2/lookup";
    r.form = lookup::http::Params{{"client", "k e+y"}, {"meta", "recordings releases"}};
    const auto response = send(r);
    ASSERT_TRUE(response.ok()) << response.error;
    const auto seen = server.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "POST");
    // The request sets no Content-Type itself: the client adds it because a form is present.
    EXPECT_EQ(seen[0].header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(seen[0].body, "client=k+e%2By&meta=recordings+releases");
    EXPECT_EQ(seen[0].param("client"), "k e+y");
}

TEST(Http, ErrorStatusesCompleteButAreNotOk) {
    fakes::FakeServer server;
    server.json("GET", "/gone", "{}", 404);
    server.on("GET", "/busy", [](const httplib::Request&, httplib::Response& res) {
        res.status = 503;
        res.set_header("Retry-After", "1");
    });
    Request r;
    r.url = server.url() + "/gone";
    auto response = send(r);
    // completed says that a whole reply arrived, ok() that its status was also a success, so a 404
    // gives true and false.
    EXPECT_TRUE(response.completed);
    EXPECT_FALSE(response.ok());
    EXPECT_EQ(response.status, 404);
    r.url = server.url() + "/busy";
    response = send(r);
    EXPECT_EQ(response.status, 503);
    // The header is kept as text; turning it into seconds is left to retry_after_seconds().
    EXPECT_EQ(response.retry_after, "1");
}

TEST(Http, RedirectsOnlyWhenAskedAndOnlyToHttp) {
    fakes::FakeServer server;
    const std::string base = server.url();
    server.on("GET", "/from", [base](const httplib::Request&, httplib::Response& res) {
        res.set_redirect(base + "/to", 307);
    });
    server.on("GET", "/to", [](const httplib::Request&, httplib::Response& res) { res.set_content("img", "image/jpeg"); });
    server.on("GET", "/evil", [](const httplib::Request&, httplib::Response& res) {
        res.set_redirect("file:///etc/passwd", 302);
    });
    Request r;
    r.url = base + "/from";
    auto response = send(r);
    // Following is off by default, so the caller gets the 307 itself.
    EXPECT_EQ(response.status, 307);
    r.follow_redirects = true;
    response = send(r);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, "img");
    r.url = base + "/evil";
    response = send(r);
    EXPECT_FALSE(response.ok());
    EXPECT_EQ(response.body.find("root:"), std::string::npos);
}

TEST(Http, OnlyHttpAndHttpsSchemes) {
    for (const char* url : {"file:///etc/passwd", "ftp://127.0.0.1/x", "gopher://127.0.0.1/"}) {
        Request r;
        r.url = url;
        const auto response = send(r);
        EXPECT_FALSE(response.completed) << url;
        EXPECT_TRUE(response.body.empty()) << url;
    }
}

TEST(Http, SilentServerEndsAtTheTimeLimit) {
    fakes::SilentListener silent;
    Request r;
    r.url = silent.url() + "/x";
    r.timeout = std::chrono::milliseconds(400);
    const auto t0 = Clock::now();
    const auto response = send(r);
    EXPECT_FALSE(response.completed);
    // The lower bound shows that the client really waited and did not fail early; it leaves 50 ms
    // of slack below the 400 ms limit.
    EXPECT_GE(seconds_since(t0), 0.35);
    EXPECT_LT(seconds_since(t0), 3.0);
}

TEST(Http, RefusedConnectionFailsAtOnceWithoutSecrets) {
    Request r;
    r.url = fakes::refusing_url() + "/v2/lookup";
    r.query = {{"client", "SECRETKEY"}};
    r.headers = {{"Authorization", "Discogs key=K, secret=SECRETVALUE"}};
    r.method = "POST";
    r.form = lookup::http::Params{{"client", "SECRETFORM"}};
    r.timeout = std::chrono::seconds(10);
    const auto t0 = Clock::now();
    const auto response = send(r);
    EXPECT_FALSE(response.completed);
    // Far below the 10 s limit, so the refusal itself must end the request.
    EXPECT_LT(seconds_since(t0), 2.0);
    EXPECT_FALSE(response.error.empty());
    // The values come from the query, the header and the form, and "client=" would reveal a copied
    // query string or form body even with its value removed.
    for (const char* secret : {"SECRETKEY", "SECRETVALUE", "SECRETFORM", "client="})
        EXPECT_EQ(response.error.find(secret), std::string::npos) << response.error;
}

TEST(Http, UserInfoInTheAddressStaysOutOfErrors) {
    Request r;
    r.url = "http://user:PASSWORD@" + fakes::refusing_url().substr(7) + "/x";
    const auto response = send(r);
    EXPECT_FALSE(response.completed);
    EXPECT_EQ(response.error.find("PASSWORD"), std::string::npos) << response.error;
}

}  // namespace
