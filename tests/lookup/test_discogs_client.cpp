// The Discogs client against a fake Discogs: the process-wide cache, the
// bounded retry when rate limited, the headers each host may see, and the
// cover download from the address a release names.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "lookup/services/discogs/discogs_api.h"
#include "lookup/services/discogs/discogs_client.h"
#include "lookup/measuring/images.h"
#include "lookup/services/settings.h"
#include "tests/lookup/fake_services.h"
#include "tests/support/test_support.h"

namespace {

using std::chrono::milliseconds;

// A one-pixel PNG told apart by its red (covers must decode as pictures).
std::string picture(std::uint8_t red) { return lookup::encode_png({1, 1, 3, {red, 0, 0}}); }

// The reply cache, the wait hook and the settings outlive a single test, so each test starts from
// an empty cache, a recording hook and known credentials. Requests reach the fake server through
// the environment variable held as a member.
class DiscogsClient : public ::testing::Test {
protected:
    void SetUp() override {
        lookup::clear_discogs_cache();
        // Records each wait in place of sleeping, so the retry tests run at once and can compare
        // exact durations. The lock is there because requests may come from several threads.
        lookup::set_discogs_wait([this](milliseconds wait) {
            std::lock_guard lock(mutex);
            waits.push_back(wait);
        });
        set_credentials("dk", "ds");
    }
    void TearDown() override {
        // The hook captured this fixture by pointer, so it has to be replaced before the fixture
        // is destroyed; otherwise a later rate-limited request would write into a dead object.
        lookup::set_discogs_wait({});
        set_credentials("", "");
    }
    // Loads the whole configuration and changes two keys, so the other settings are written back
    // as they were. The reload comes after the save so that the client works with the new values.
    static void set_credentials(const std::string& key, const std::string& secret) {
        lookup::Config cfg = lookup::load_config();
        cfg["discogs_key"] = key;
        cfg["discogs_secret"] = secret;
        lookup::save_config(cfg);
        lookup::reload_config();
    }
    std::string search_url() const { return server.url() + "/database/search"; }

    fakes::FakeServer server;
    // Must stay declared after the server: members are built in order and this one needs its
    // address. Destruction runs in reverse, so the variable is restored while the server still
    // exists.
    testsupport::ScopedEnv discogs_url{"PELLORA_DISCOGS_URL", server.url()};
    std::mutex mutex;
    std::vector<milliseconds> waits;
};

TEST_F(DiscogsClient, RepliesAreCachedByAddressAndSortedParameters) {
    server.json("GET", "/database/search", R"({"results": [{"id": 1}]})");
    const auto first = lookup::_discogs_get(search_url(), {{"type", "release"}, {"catno", "X-1"}});
    // Same parameters in the opposite order. The cache key must not depend on the order, so the
    // count below stays at one request.
    const auto again = lookup::_discogs_get(search_url(), {{"catno", "X-1"}, {"type", "release"}});
    ASSERT_TRUE(first.value);
    EXPECT_EQ(first.value, again.value);
    EXPECT_EQ(server.count("/database/search"), 1u);
    // A different catno makes a different key and therefore a second request.
    lookup::_discogs_get(search_url(), {{"catno", "X-2"}, {"type", "release"}});
    EXPECT_EQ(server.count("/database/search"), 2u);
}

TEST_F(DiscogsClient, FailuresAreNotCached) {
    std::atomic<int> calls{0};
    server.on("GET", "/database/search", [&](const httplib::Request&, httplib::Response& res) {
        // Only the first request gets a 500. The first call fails, the second must ask again and
        // succeeds, and the third is answered from the cache: three calls, two requests.
        res.status = ++calls == 1 ? 500 : 200;
        res.set_content(R"({"results": []})", "application/json");
    });
    const auto failed = lookup::_discogs_get(search_url(), {{"q", "a"}});
    EXPECT_FALSE(failed.value);
    EXPECT_EQ(failed.note(), "Discogs respondió con el estado 500");
    EXPECT_TRUE(lookup::_discogs_get(search_url(), {{"q", "a"}}).value);
    EXPECT_TRUE(lookup::_discogs_get(search_url(), {{"q", "a"}}).value);
    EXPECT_EQ(calls, 2);
    // A 500 is returned at once, without the waiting that a 429 causes.
    EXPECT_TRUE(waits.empty());
}

// Rate limiting: every case differs only by the replies and what follows.
TEST_F(DiscogsClient, RateLimitedRequestsWaitAndRetryAtMostThreeTimes) {
    struct Reply {
        int status;
        std::string retry_after;  // empty: no header
    };
    struct Case {
        std::string name;
        std::vector<Reply> replies;  // the last one repeats
        bool found;
        size_t requests;
        std::vector<milliseconds> waits;
        std::string note;  // of the failure, empty when none
    };
    const std::string too_many = "Discogs limita las consultas (demasiadas peticiones)";
    const std::string bad_wait = "Discogs limita las consultas (espera no válida)";
    // Without the header each wait is 2000 ms, and three attempts have only two waits between
    // them, as nothing is waited for after the last. A header of 30 is cut to 5000 ms, while 0
    // still counts as a wait of 0 ms. A date or a fraction ends the call after one request, even
    // though the next reply would have been a 200.
    const std::vector<Case> cases{
        {"three 429 in a row", {{429, ""}}, false, 3, {milliseconds(2000), milliseconds(2000)}, too_many},
        {"Retry-After 30 waits 5 s", {{429, "30"}, {200, ""}}, true, 2, {milliseconds(5000)}, ""},
        {"Retry-After 1", {{429, "1"}, {429, "0"}, {200, ""}}, true, 3, {milliseconds(1000), milliseconds(0)}, ""},
        {"Retry-After as a date", {{429, "Wed, 21 Oct 2015 07:28:00 GMT"}, {200, ""}}, false, 1, {}, bad_wait},
        {"Retry-After with a fraction", {{429, "1.5"}, {200, ""}}, false, 1, {}, bad_wait},
        {"other errors are not retried", {{503, "1"}, {200, ""}}, false, 1, {}, "Discogs respondió con el estado 503"},
        {"a redirect status is a reply", {{304, ""}}, true, 1, {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // All the cases ask for the same address, so a reply cached by one would answer the next
        // without a request. The recorded waits and the server's state are reset for the same
        // reason.
        lookup::clear_discogs_cache();
        waits.clear();
        server.clear();
        // The handler is stored in the server and must be copyable, which an atomic is not; the
        // shared pointer lets its copies use one counter. The case is captured by value.
        auto served = std::make_shared<std::atomic<size_t>>(0);
        server.on("GET", "/releases/1", [c, served](const httplib::Request&, httplib::Response& res) {
            // The index stops at the last reply. With the single 429 of the first case, requests
            // one, two and three all read index 0.
            const auto& reply = c.replies[std::min(served->fetch_add(1), c.replies.size() - 1)];
            res.status = reply.status;
            if (!reply.retry_after.empty()) res.set_header("Retry-After", reply.retry_after);
            res.set_content(R"({"id": 1})", "application/json");
        });
        const auto reply = lookup::_discogs_get(server.url() + "/releases/1", {});
        EXPECT_EQ(reply.value.has_value(), c.found);
        EXPECT_EQ(reply.note(), c.note);
        EXPECT_EQ(server.count("/releases/1"), c.requests);
        EXPECT_EQ(waits, c.waits);
    }
}

TEST_F(DiscogsClient, TransportFailuresGiveEmptyAtOnce) {
    // Overrides the fixture's address for this test only, so the request below must take its
    // address from discogs_url() and not from the fake server.
    testsupport::ScopedEnv refused{"PELLORA_DISCOGS_URL", fakes::refusing_url()};
    const auto reply = lookup::_discogs_get(lookup::discogs_url() + "/releases/1", {});
    EXPECT_FALSE(reply.value);
    // Asserted, not just expected, because the next line dereferences the failure.
    ASSERT_TRUE(reply.failed());
    EXPECT_EQ(reply.failure->kind, lookup::FailureKind::refused);
    // A refused connection is not retried: no wait was recorded.
    EXPECT_TRUE(waits.empty());
}

TEST_F(DiscogsClient, TheCacheIsSafeUnderConcurrentUse) {
    server.json("GET", "/database/search", R"({"results": []})");
    std::vector<std::thread> threads;
    std::atomic<int> found{0};
    for (int t = 0; t < 8; ++t) {
        // The thread number is captured by value because the loop changes it while threads are
        // running; the rest is shared by reference and outlives them through the join below.
        threads.emplace_back([&, t] {
            // Twenty steps over five keys, so each thread asks for every key four times, starting
            // at a different one. Thread 3 begins with 3, 4, 0.
            for (int i = 0; i < 20; ++i)
                if (lookup::_discogs_get(search_url(), {{"q", std::to_string((t + i) % 5)}}).value) ++found;
        });
    }
    for (auto& t : threads) t.join();
    // 8 threads times 20 calls: each one must have a value, whether it came from the cache or the
    // server.
    EXPECT_EQ(found, 160);
    // Five distinct keys need at least one request each. The upper bound is 8 threads times 5
    // keys, as two threads may miss the same key together.
    EXPECT_GE(server.count("/database/search"), 5u);
    EXPECT_LE(server.count("/database/search"), 40u);  // at most every thread misses each key once
}

TEST_F(DiscogsClient, TheAuthorizationTravelsOnlyToTheDiscogsHost) {
    server.json("GET", "/releases/7", R"({"id": 7})");
    lookup::_discogs_get(server.url() + "/releases/7", {});
    const auto sent = server.requests_to("/releases/7");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].header("Authorization"), "Discogs key=dk, secret=ds");
    EXPECT_EQ(sent[0].header("User-Agent"), "Pellora/1.0");

    fakes::FakeServer other;
    const std::string port = std::to_string(server.port());
    // These addresses vary the port, the scheme and the host name, and the last cannot be parsed.
    // Reusing the fake server's port shows that a matching port alone does not earn the secret.
    for (const auto& url : std::vector<std::string>{other.url() + "/x", "https://127.0.0.1:" + port + "/x",
                                                    "http://localhost:" + port + "/x", "not an address"}) {
        const auto headers = lookup::discogs_headers_for(url);
        EXPECT_EQ(headers.count("Authorization"), 0u) << url;
        EXPECT_EQ(headers.at("User-Agent"), "Pellora/1.0") << url;
    }
    // Another path on the Discogs host still gets the header: the decision rests on the host, not
    // on the path.
    EXPECT_EQ(lookup::discogs_headers_for(server.url() + "/images/a.jpg").count("Authorization"), 1u);
}

// Adds a second server for the pictures. It listens on its own port, which is enough to make it a
// foreign host where the authorization is concerned.
class DiscogsCover : public DiscogsClient {
protected:
    // The text is pasted into the reply unquoted, so a test can pass any JSON value, such as null
    // or an object in place of the list.
    void release_with_images(const std::string& images) {
        server.json("GET", "/releases/5", R"({"id": 5, "images": )" + images + "}");
    }
    fakes::FakeServer images;
};

TEST_F(DiscogsCover, PrimaryImageFromTheImageHostWithoutTheSecret) {
    fakes::serve_image(images, "/primary.jpg", picture(1));
    fakes::serve_image(images, "/secondary.jpg", picture(2));
    // The secondary image comes first on purpose: taking the first entry would return picture(2)
    // and fail.
    release_with_images(R"([{"type": "secondary", "uri": ")" + images.url() + R"(/secondary.jpg"},
                            {"type": "primary", "uri": ")" + images.url() + R"(/primary.jpg"}])");
    EXPECT_EQ(lookup::discogs_cover_bytes("5").value, picture(1));
    const auto sent = images.requests_to("/primary.jpg");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_FALSE(sent[0].has_header("Authorization"));
    EXPECT_EQ(sent[0].header("User-Agent"), "Pellora/1.0");
    EXPECT_EQ(images.count("/secondary.jpg"), 0u);
}

TEST_F(DiscogsCover, ARedirectFromTheDiscogsHostDropsTheSecret) {
    fakes::serve_image(images, "/moved.jpg", picture(3));
    const std::string target = images.url() + "/moved.jpg";
    // The release names an address on the Discogs host, which answers with a redirect to the image
    // server. The first request must carry the authorization and the second must not, so the
    // headers have to be chosen again for the new host.
    server.on("GET", "/images/5.jpg", [target](const httplib::Request&, httplib::Response& res) {
        res.set_redirect(target);
    });
    release_with_images(R"([{"type": "primary", "uri": ")" + server.url() + R"(/images/5.jpg"}])");
    EXPECT_EQ(lookup::discogs_cover_bytes("5").value, picture(3));
    ASSERT_EQ(server.requests_to("/images/5.jpg").size(), 1u);
    EXPECT_TRUE(server.requests_to("/images/5.jpg")[0].has_header("Authorization"));
    ASSERT_EQ(images.requests_to("/moved.jpg").size(), 1u);
    EXPECT_FALSE(images.requests_to("/moved.jpg")[0].has_header("Authorization"));
}

TEST_F(DiscogsCover, NoCoverFromRepliesOfTheWrongShape) {
    // A real picture, so that a client which accepted an object in place of the list would find a
    // cover and fail the case.
    fakes::serve_image(images, "/a.jpg", picture(4));
    fakes::serve_image(server, "/text.jpg", "not a picture");
    server.on("GET", "/empty.jpg", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("", "image/jpeg");
    });
    const std::vector<std::pair<std::string, std::string>> cases{
        {"no images", "[]"},
        {"images null", "null"},
        {"images not a list", R"({"uri": ")" + images.url() + R"(/a.jpg"})"},
        {"images without uri", R"([{"type": "primary"}, {"type": "secondary", "resource_url": "x"}])"},
        {"a file address", R"([{"type": "primary", "uri": "file:///etc/passwd"}])"},
        {"an ftp address", R"([{"type": "primary", "uri": "ftp://127.0.0.1/a.jpg"}])"},
        {"a relative address", R"([{"type": "primary", "uri": "/a.jpg"}])"},
        {"bytes that are no picture", R"([{"type": "primary", "uri": ")" + server.url() + R"(/text.jpg"}])"},
        {"a missing picture", R"([{"type": "primary", "uri": ")" + images.url() + R"(/gone.jpg"}])"},
        {"an empty picture", R"([{"type": "primary", "uri": ")" + server.url() + R"(/empty.jpg"}])"},
    };
    for (const auto& [name, list] : cases) {
        // Each case redefines release 5, and the reply cached for the previous one would hide the
        // change.
        lookup::clear_discogs_cache();
        release_with_images(list);
        EXPECT_EQ(lookup::discogs_cover_bytes("5").value, "") << name;
    }
    // Checks that the address inside the object was never even requested, which the empty result
    // alone would not prove.
    EXPECT_EQ(images.count("/a.jpg"), 0u);

    server.on("GET", "/releases/6", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<html>not json</html>", "text/html");
    });
    EXPECT_EQ(lookup::discogs_cover_bytes("6").value, "");
    // No handler was registered for this release, and the next line passes an empty id; both give
    // an empty cover.
    EXPECT_EQ(lookup::discogs_cover_bytes("404").value, "");
    EXPECT_EQ(lookup::discogs_cover_bytes("").value, "");
}

TEST_F(DiscogsCover, SearchesAndReleasesReadByKey) {
    // Seven results, though the request asks for five per page: the client cuts the list itself
    // and does not rely on the server to respect the limit.
    server.json("GET", "/database/search", R"({"results": [{"id": 1}, {"id": 2}, {"id": 3}, {"id": 4},
                                                            {"id": 5}, {"id": 6}, {"id": 7}]})");
    const auto results = lookup::discogs_search("", "", "", "Artist", "Album", "CD").value;
    EXPECT_EQ(results.size(), 5u);
    const auto sent = server.requests_to("/database/search");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].param("type"), "release");
    EXPECT_EQ(sent[0].param("per_page"), "5");
    EXPECT_EQ(sent[0].param("release_title"), "Album");
    EXPECT_EQ(sent[0].param("format"), "CD");
    // Nothing to search with: no request.
    EXPECT_TRUE(lookup::discogs_search("", "", "Label", "Artist", "", "CD").value.empty());
    // Still the one request from before: a label, an artist and a format without a title are not
    // enough to start a search.
    EXPECT_EQ(server.count("/database/search"), 1u);

    // Valid JSON that is not an object gives a null release without a failure, unlike the
    // unparsable reply below, which gives null and a failure.
    server.json("GET", "/releases/9", R"([1, 2])");
    EXPECT_TRUE(lookup::discogs_release("9").value.is_null());
    EXPECT_FALSE(lookup::discogs_release("9").failed());
    // A reply that is not JSON fails as unreadable, which ends a refinement.
    server.json("GET", "/releases/8", "not json");
    const auto release = lookup::discogs_release("8");
    EXPECT_TRUE(release.value.is_null());
    ASSERT_TRUE(release.failed());
    EXPECT_EQ(release.failure->kind, lookup::FailureKind::unreadable);
    EXPECT_EQ(release.note(), "Discogs respondió con datos ilegibles; se conserva lo ya refinado "
                              "(the Discogs release reply is not JSON)");
    // Cut off in the middle of the object. The search that follows uses other parameters than the
    // first, so the cached reply cannot answer it.
    server.json("GET", "/database/search", "{\"results\": ");
    const auto search = lookup::discogs_search("C-1", "", "", "", "", "");
    EXPECT_TRUE(search.value.empty());
    ASSERT_TRUE(search.failed());
    EXPECT_EQ(search.failure->kind, lookup::FailureKind::unreadable);
}

}  // namespace
