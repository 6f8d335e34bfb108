// Runs threads: the AcoustID pacer.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "lookup/services/musicbrainz/acoustid.h"
#include "lookup/services/request_pacer.h"
#include "lookup/services/settings.h"
#include "tests/lookup/fake_services.h"
#include "tests/support/test_support.h"

namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// Changes only the key in the stored settings and keeps the other entries. The reload is what
// makes the running process see the saved value.
void set_acoustid_key(const std::string& key) {
    lookup::Config cfg = lookup::load_config();
    cfg["acoustid_key"] = key;
    lookup::save_config(cfg);
    lookup::reload_config();
}

// Sends AcoustID requests to a local fake server with no wait between them, so the tests need
// neither the network nor the pacer's time. The server is declared before the variable that holds
// its address, since members are built in that order.
class AcoustId : public ::testing::Test {
protected:
    void SetUp() override {
        lookup::ServiceTiming fast;
        fast.acoustid_interval = std::chrono::milliseconds(0);
        lookup::set_service_timing(fast);
        set_acoustid_key("app-key");
    }
    void TearDown() override {
        // Timing and key belong to the process, not to the fixture, so they are put back for the
        // tests that follow.
        lookup::set_service_timing({});
        set_acoustid_key("");
    }
    fakes::FakeServer server;
    testsupport::ScopedEnv url{"PELLORA_ACOUSTID_URL", server.url()};
};

TEST_F(AcoustId, PostsTheFormFieldsAndReturnsTheBestResultsRecordings) {
    // The better score stands second in the reply, so taking simply the first result would fail
    // here. Only that result's two recordings may come back, without "low" mixed in.
    server.json("POST", "/v2/lookup", R"({"status": "ok", "results": [
        {"id": "r1", "score": 0.9, "recordings": [{"id": "low"}]},
        {"id": "r2", "score": 0.95, "recordings": [{"id": "high"}, {"id": "high2"}]}]})");
    // The characters +, / and = have meanings of their own in a form body: an unescaped + would
    // arrive as a space. The check on the fingerprint below shows that they survive the encoding.
    const json recs = lookup::acoustid_lookup("AQAAfingerprint+/=", 245).value;
    ASSERT_EQ(recs.size(), 2u);
    EXPECT_EQ(recs[0]["id"], "high");
    const auto seen = server.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "POST");
    EXPECT_EQ(seen[0].header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(seen[0].param("client"), "app-key");
    EXPECT_EQ(seen[0].param("fingerprint"), "AQAAfingerprint+/=");
    EXPECT_EQ(seen[0].param("duration"), "245");
    EXPECT_EQ(seen[0].param("meta"), "recordings releases releasegroups");
    EXPECT_EQ(seen[0].param("format"), "json");
    // The key travels in the body and must not show up in the request's path.
    EXPECT_TRUE(seen[0].path.find("app-key") == std::string::npos);
}

// A result without a score must lose to 0.5 although it comes first, and of two equal ones the
// earlier wins.
TEST_F(AcoustId, EqualScoresKeepTheReplyOrderAndMissingScoresCountAsZero) {
    server.json("POST", "/v2/lookup", R"({"status": "ok", "results": [
        {"recordings": [{"id": "none"}]},
        {"score": 0.5, "recordings": [{"id": "first"}]},
        {"score": 0.5, "recordings": [{"id": "second"}]}]})");
    EXPECT_EQ(lookup::acoustid_lookup("fp", 1).value[0]["id"], "first");
}

TEST_F(AcoustId, EmptyResults) {
    // No results, no results field, a result without recordings, and recordings that are an object
    // instead of a list: each means nothing found, which is not a failure.
    for (const char* body : {R"({"status": "ok", "results": []})", R"({"status": "ok"})",
                             R"({"status": "ok", "results": [{"score": 1}]})",
                             R"({"status": "ok", "results": [{"score": 1, "recordings": {"id": "x"}}]})"}) {
        server.json("POST", "/v2/lookup", body);
        const auto found = lookup::acoustid_lookup("fp", 1);
        EXPECT_TRUE(found.value.empty()) << body;
        EXPECT_FALSE(found.failed()) << body;
    }
}

// Each failure is a value: the kind, and a Spanish note that never holds the key.
TEST_F(AcoustId, FailuresAreValuesWithAKindAndANote) {
    struct Case {
        std::string body;
        int status;
        lookup::FailureKind kind;
        std::string note;
    };
    // The first reply is an error sent with status 200, so the body has to be read to notice it.
    // The last one has a good body under status 500, where the status decides.
    for (const auto& c : std::vector<Case>{
             {R"({"status": "error", "error": {"message": "invalid API key"}})", 200, lookup::FailureKind::rejected,
              "AcoustID rechazó la consulta (status error: invalid API key)"},
             {"<html>busy</html>", 200, lookup::FailureKind::unreadable, "AcoustID dio una respuesta ilegible"},
             {R"({"status": "ok"})", 500, lookup::FailureKind::error_status, "AcoustID respondió con el estado 500"}}) {
        server.json("POST", "/v2/lookup", c.body, c.status);
        const auto found = lookup::acoustid_lookup("fp", 1);
        ASSERT_TRUE(found.failed()) << c.body;
        EXPECT_EQ(found.failure->service, lookup::Service::acoustid);
        EXPECT_EQ(found.failure->kind, c.kind) << c.body;
        EXPECT_EQ(found.note(), c.note);
        EXPECT_TRUE(found.value.empty());
    }
    // Takes the place of the fixture's address until the end of the test, so the last lookup meets
    // a refused connection.
    testsupport::ScopedEnv refused("PELLORA_ACOUSTID_URL", fakes::refusing_url());
    const auto found = lookup::acoustid_lookup("fp", 1);
    ASSERT_TRUE(found.failed());
    EXPECT_EQ(found.failure->kind, lookup::FailureKind::refused);
    EXPECT_EQ(found.note(), "AcoustID no responde (conexión rechazada)");
    EXPECT_EQ(found.note().find("app-key"), std::string::npos);
}

// Without a key the lookup returns empty and unfailed before any request goes out, as the server's
// count of zero shows.
TEST_F(AcoustId, NoKeyNoRequest) {
    set_acoustid_key("");
    const auto found = lookup::acoustid_lookup("fp", 1);
    EXPECT_TRUE(found.value.empty());
    EXPECT_FALSE(found.failed());
    EXPECT_EQ(server.count(), 0u);
    set_acoustid_key("new-key");  // a saved key applies to the next lookup
    server.json("POST", "/v2/lookup", R"({"status": "ok", "results": []})");
    lookup::acoustid_lookup("fp", 1);
    ASSERT_EQ(server.count(), 1u);
    EXPECT_EQ(server.requests()[0].param("client"), "new-key");
}

// A key that is no key (blanks, a line break, a whole file pasted in) is
// never sent; the services' own keys are.
TEST_F(AcoustId, ImplausibleKeyIsNeverSent) {
    server.json("POST", "/v2/lookup", R"({"status": "ok", "results": []})");
    // The 129 characters are one more than the longest key accepted below. The line break would
    // start a new header if it were ever copied into one.
    for (const std::string& key : {std::string("two words"), std::string("key\r\nX-Injected: 1"), std::string(129, 'k'),
                                   std::string("clé"), std::string("{\"json\": 1}")}) {
        set_acoustid_key(key);
        EXPECT_TRUE(lookup::acoustid_key().empty()) << key;
        // The settings tell a refused key from an absent one: the key reads as empty in both
        // cases, but here the flag is set and the problem text names the entry.
        EXPECT_TRUE(lookup::current_settings()->acoustid_key_refused) << key;
        EXPECT_NE(lookup::current_settings()->problem.find("acoustid_key no parece una clave válida"),
                  std::string::npos)
            << lookup::current_settings()->problem;
        EXPECT_TRUE(lookup::acoustid_lookup("fp", 1).value.empty());
    }
    EXPECT_EQ(server.count(), 0u);
    for (const std::string& key : {std::string("8XaBELgH"), std::string("app-key_2.0"), std::string(128, 'k')}) {
        EXPECT_TRUE(lookup::plausible_key(key)) << key;
    }
}

// Stands outside the fixture, which sets the interval to zero; this test needs the default timing.
TEST(AcoustIdPacing, AtMostThreeRequestsASecond) {
    lookup::set_service_timing({});
    set_acoustid_key("k");
    fakes::FakeServer server;
    testsupport::ScopedEnv url("PELLORA_ACOUSTID_URL", server.url());
    server.json("POST", "/v2/lookup", R"({"status": "ok", "results": []})");
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < 4; ++i) lookup::acoustid_lookup("fp", 1);
    // Four requests have three waits between them, and at a third of a second each they take about
    // one second. The bound of 0.99 allows 0.33 s for each wait.
    EXPECT_GE(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(), 0.99);
    set_acoustid_key("");
}

}  // namespace
