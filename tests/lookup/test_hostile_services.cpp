// Web services that misbehave on purpose: endless, huge, trickling, deeply
// nested, badly encoded, lying or always busy replies, and redirects to
// other schemes. Every request must end within its time limit plus 2 s,
// memory must stay bounded, no address but http(s) may be followed, and the
// lookup must still return its record.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "lookup/services/musicbrainz/acoustid.h"
#include "lookup/services/musicbrainz/cover_art.h"
#include "lookup/services/http_client.h"
#include "lookup/services/json_read.h"
#include "lookup/services/musicbrainz/musicbrainz.h"
#include "lookup/services/picture_check.h"
#include "tests/lookup/lookup_fixture.h"
#include "tests/lookup/raw_server.h"

namespace {

using Clock = std::chrono::steady_clock;
using lookup::http::Request;
using lookup::http::send;
using namespace std::chrono_literals;

double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// Peak resident memory of this test process, in MiB.
double peak_mib() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    // Linux gives ru_maxrss in KiB, so dividing by 1024 yields MiB. It is a high-water mark that
    // never falls, so memory used by earlier tests in the same process counts against later checks
    // too.
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// nested('[', ']', 3) gives "[[[]]]", so depth is exactly the number of levels and 64 and 65 fall
// on either side of the limit.
std::string nested(char open, char close, size_t depth) {
    return std::string(depth, open) + std::string(depth, close);
}

std::string deep_object(size_t depth) {
    std::string s;
    // A level costs six bytes, five for {"a": and one for its closing brace, and the innermost 1
    // adds one more. A depth of 100,000 thus makes a text of 600,001 bytes.
    s.reserve(depth * 6 + 2);
    for (size_t i = 0; i < depth; ++i) s += "{\"a\":";
    s += "1";
    s += std::string(depth, '}');
    return s;
}

TEST(JsonDepth, RepliesNestedPastTheLimitAreNotJson) {
    struct Case {
        std::string text;
        bool parsed;
    };
    // The pairs at 64 and 65 pin the limit for arrays and for objects. The 100,000-level texts
    // must be refused as calmly as the 65-level ones, and the small mixed object shows that
    // ordinary nesting still parses.
    const std::vector<Case> cases{
        {nested('[', ']', 64), true},
        {nested('[', ']', 65), false},
        {deep_object(64), true},
        {deep_object(65), false},
        {deep_object(100000), false},
        {nested('[', ']', 100000), false},
        {"{\"a\": [1, {\"b\": [2]}], \"c\": \"x\"}", true},
        {"{\"a\": \"" + std::string("\xC3\x28") + "\"}", false},  // invalid UTF-8 inside a string
        {"{\"a\": 1", false},
    };
    for (const auto& c : cases) {
        const auto t0 = Clock::now();
        const auto j = lookup::jsonread::parse(c.text);
        // A refused text comes back as a discarded value, not as an exception. Only 40 characters
        // go into the failure message because the text can be hundreds of kilobytes long.
        EXPECT_EQ(!j.is_discarded(), c.parsed) << c.text.substr(0, 40);
        EXPECT_LT(seconds_since(t0), 1.0 * testsupport::time_factor());
    }
    // The settings file goes through the same reader, in its ordered form.
    EXPECT_TRUE(lookup::jsonread::parse<lookup::Config>(deep_object(100000)).is_discarded());
    // "[1]" is valid JSON but no object, so the answer here is null, where unreadable text gives
    // parse() a discarded value.
    EXPECT_TRUE(lookup::jsonread::parse_object("[1]").is_null());
}

// ---- the HTTP client ------------------------------------------------------

class HostileHttp : public ::testing::Test {
protected:
    // The short default limit keeps the tests that run into it quick; a test that must end for
    // some other reason passes a longer one.
    Request get(const std::string& path, std::chrono::milliseconds limit = 1500ms) {
        Request r;
        r.url = server.url() + path;
        r.timeout = limit;
        return r;
    }
    // GoogleTest builds a new fixture for each test, so the paths one test registers are not there
    // in the next.
    fakes::RawServer server;
};

TEST_F(HostileHttp, BodiesPastTheCapStopTheTransferWithoutGrowingMemory) {
    // With no Content-Length the body lasts until the connection closes, so the client can learn
    // that it is too big only by counting what arrives.
    const std::string header_no_length = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n";
    // Here the size is announced up front: 1073741824 bytes, which is 1 GiB.
    const std::string header_gigabyte =
        "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 1073741824\r\n\r\n";
    server.on("/endless", [=](fakes::RawConnection& c) {
        c.write(header_no_length);
        const std::string chunk(1 << 16, ' ');
        // The loop has no end of its own: it stops when write() returns false, so the client has
        // to give up the connection first.
        while (c.write(chunk)) {
        }
    });
    server.on("/gigabyte", [=](fakes::RawConnection& c) {
        c.write(header_gigabyte);
        const std::string chunk(1 << 16, '[');
        while (c.write(chunk)) {
        }
    });
    // 64 MiB of zeros in a gzip of some 64 KiB.
    const auto zeros = testsupport::run({"sh", "-c", "head -c 67108864 /dev/zero | gzip -c"});
    ASSERT_TRUE(zeros.ok());
    const std::string bomb = zeros.out;
    // Content-Length is the compressed size, while the body unpacks to 67,108,864 bytes, about a
    // thousand times as much. The cap therefore has to hold for the decoded bytes as well.
    server.on("/bomb", [bomb](fakes::RawConnection& c) {
        c.write("HTTP/1.1 200 OK\r\nContent-Type: image/jpeg\r\nContent-Encoding: gzip\r\nContent-Length: " +
                std::to_string(bomb.size()) + "\r\n\r\n" + bomb);
    });
    for (const char* path : {"/endless", "/gigabyte", "/bomb"}) {
        for (size_t cap : {lookup::http::kTextBodyLimit, lookup::http::kPictureBodyLimit}) {
            // Ten seconds is well above the five allowed below, so a transfer that merely ran into
            // its time limit would fail this test. The cap itself must end it, which the "larger
            // than" text confirms.
            auto r = get(path, 10s);
            r.max_body = cap;
            const auto t0 = Clock::now();
            const auto response = send(r);
            EXPECT_FALSE(response.completed) << path;
            // Nothing of an oversized body is handed out, not even the part below the cap, so a
            // caller cannot take a cut reply for a whole one.
            EXPECT_TRUE(response.body.empty()) << path;
            EXPECT_NE(response.error.find("larger than"), std::string::npos) << path << ": " << response.error;
            EXPECT_LT(seconds_since(t0), 5.0) << path;
        }
    }
    // Checked once after all six transfers, three paths with two caps each. Holding the 1 GiB
    // reply even once would push the peak past 1024 MiB.
    EXPECT_LT(peak_mib(), 400.0);
}

TEST_F(HostileHttp, TricklingAndSilentRepliesEndAtTheTimeLimit) {
    server.on("/trickle", [](fakes::RawConnection& c) {
        // At one byte a second the announced 1000 bytes would take over a quarter of an hour. Data
        // keeps coming, so the limit must cover the whole request and not just the gaps between
        // bytes.
        c.write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 1000\r\n\r\n");
        while (c.write("{")) std::this_thread::sleep_for(1s);
    });
    server.on("/headers", [](fakes::RawConnection& c) {
        // The blank line that ends the headers never comes, so the time limit has to cover the
        // header phase too.
        c.write("HTTP/1.1 200 OK\r\n");
        while (c.write("X-Slow: 1\r\n")) std::this_thread::sleep_for(1s);
    });
    for (const char* path : {"/trickle", "/headers"}) {
        const auto t0 = Clock::now();
        const auto response = send(get(path, 1500ms));
        EXPECT_FALSE(response.completed) << path;
        EXPECT_LT(seconds_since(t0), 1.5 + 2.0) << path;
    }
}

TEST_F(HostileHttp, LyingContentLengthIsAFailure) {
    // Announces 5000 bytes, but the handler returns after the 8 bytes of {"a": 1}. The part that
    // came is valid JSON, so only the length tells that the reply was cut.
    server.on("/short", [](fakes::RawConnection& c) {
        c.write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 5000\r\n\r\n{\"a\": 1}");
    });
    server.on("/huge", [](fakes::RawConnection& c) {
        c.write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 99999999999\r\n\r\n{}");
    });
    server.on("/long", [](fakes::RawConnection& c) {
        // says 2 bytes, sends more: only what was announced is read
        c.write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 2\r\n\r\n{}{\"more\": 1}");
    });
    for (const char* path : {"/short", "/huge"}) {
        const auto t0 = Clock::now();
        const auto response = send(get(path));
        EXPECT_FALSE(response.completed) << path;
        EXPECT_LT(seconds_since(t0), 3.5) << path;
    }
    const auto response = send(get("/long"));
    EXPECT_EQ(response.body, "{}");
}

TEST_F(HostileHttp, RedirectsOnlyToHttpAndAtMostTen) {
    std::atomic<int> loops{0};
    const std::string base = server.url();
    auto redirect = [](std::string to) {
        // The target is captured by value because the handler runs long after redirect() has
        // returned and its argument is gone.
        return [to](fakes::RawConnection& c) {
            c.write("HTTP/1.1 302 Found\r\nLocation: " + to + "\r\nContent-Length: 0\r\n\r\n");
        };
    };
    server.on("/to-file", redirect("file:///etc/passwd"));
    server.on("/to-ftp", redirect("ftp://127.0.0.1:21/x"));
    server.on("/to-dict", redirect("dict://127.0.0.1/x"));
    // The target is this same path, so only the client's own redirect limit ends the chain. The
    // counter is atomic because the handler may run on a server thread while the test reads it.
    server.on("/loop", [&loops, base](fakes::RawConnection& c) {
        ++loops;
        c.write("HTTP/1.1 307 Temporary Redirect\r\nLocation: " + base + "/loop\r\nContent-Length: 0\r\n\r\n");
    });
    for (const char* path : {"/to-file", "/to-ftp", "/to-dict", "/loop"}) {
        auto r = get(path);
        r.follow_redirects = true;
        const auto t0 = Clock::now();
        const auto response = send(r);
        EXPECT_FALSE(response.ok()) << path;
        // "root:" begins a usual line of /etc/passwd, so finding it would mean that the file
        // redirect had been followed.
        EXPECT_EQ(response.body.find("root:"), std::string::npos) << path;
        EXPECT_LT(seconds_since(t0), 3.5) << path;
    }
    // One original request plus ten followed redirects makes 11.
    EXPECT_LE(loops.load(), 11);
}

TEST(PictureCheck, OnlyWholeJpegAndPngPicturesPass) {
    // 4 x 3 pixels with 3 channels need exactly the 36 bytes given.
    const std::string png = lookup::encode_png({4, 3, 3, std::vector<std::uint8_t>(36, 200)});
    testsupport::TempDir dir;
    ASSERT_TRUE(testsupport::run({"ffmpeg", "-v", "quiet", "-f", "lavfi", "-i", "color=blue:s=64x48", "-frames:v",
                                  "1", (dir / "c.jpg").string()})
                    .ok());
    const std::string jpeg = testsupport::read_file(dir / "c.jpg");
    EXPECT_TRUE(lookup::decodes_as_picture(png));
    EXPECT_TRUE(lookup::decodes_as_picture(jpeg));
    EXPECT_FALSE(lookup::decodes_as_picture(""));
    EXPECT_FALSE(lookup::decodes_as_picture("<html>not found</html>"));
    EXPECT_FALSE(lookup::decodes_as_picture(std::string(1 << 20, '\0')));
    // The cut at 33 leaves just the 8-byte signature and the 25-byte IHDR chunk. Dropping the last
    // 14 bytes removes the 12-byte IEND chunk and two bytes of the chunk before it, so even a
    // nearly whole file must fail.
    for (size_t cut : {3ul, 10ul, 33ul, png.size() / 2, png.size() - 14})  // the image data cut
        EXPECT_FALSE(lookup::decodes_as_picture(png.substr(0, cut))) << "png cut at " << cut;
    for (size_t cut : {3ul, 20ul, jpeg.size() / 2})
        EXPECT_FALSE(lookup::decodes_as_picture(jpeg.substr(0, cut))) << "jpeg cut at " << cut;
    // A PNG header that claims 100,000 x 100,000 pixels is refused before decoding.
    std::string giant = png;
    // In a PNG the width starts at byte 16, after the signature and the IHDR length and type, and
    // the height follows at byte 20. Both are big-endian, and 0x000186A0 is 100,000. The explicit
    // length 8 is needed because the zero bytes would otherwise end the string.
    giant.replace(16, 8, std::string("\x00\x01\x86\xA0\x00\x01\x86\xA0", 8));
    EXPECT_FALSE(lookup::decodes_as_picture(giant));
}

// ---- the clients and the lookup -------------------------------------------

class HostileLookup : public lookupfixture::LookupTest {
protected:
    void SetUp() override {
        LookupTest::SetUp();
        // The current timing is copied and only two limits are changed, so the other settings stay
        // as they were. The 1.0 s in the time checks of these tests is this request_limit.
        lookup::ServiceTiming fast = lookup::service_timing();
        fast.request_limit = 1000ms;
        fast.cover_limit = 1000ms;
        lookup::set_service_timing(fast);
    }
    // Every service, every path, gets the same hostile reply.
    void everywhere(fakes::FakeServer::Handler handler) {
        // The fake server matches paths by their beginning, so "/" stands for all of them.
        server.on("GET", "/", handler);
        server.on("POST", "/", handler);
    }
    std::filesystem::path tagged() {
        // The tags give a recording id, a release id and a barcode, so the lookup has something to
        // ask the services for. The title in the tags is what the tests expect back when every
        // service fails.
        return lookupfixture::tagged_flac(dir / "Artist - Album (2001) [ABCD-1234]" / "01.flac",
                                          {{"TITLE", "Song"},
                                           {"ARTIST", "Artist"},
                                           {"ALBUM", "Album"},
                                           {"MUSICBRAINZ_TRACKID", "rec-1"},
                                           {"MUSICBRAINZ_ALBUMID", "rel-1"},
                                           {"BARCODE", "0123"}});
    }
};

TEST_F(HostileLookup, DeeplyNestedRepliesFailOnlyTheirStep) {
    const std::string deep = deep_object(100000);
    everywhere([deep](const httplib::Request&, httplib::Response& res) { res.set_content(deep, "application/json"); });
    // A reply that arrived but cannot be parsed is reported as unreadable, which keeps it apart
    // from a time-out.
    EXPECT_EQ(lookup::mb_recording("rec-1").failure->kind, lookup::FailureKind::unreadable);
    EXPECT_EQ(lookup::mb_release("rel-1").failure->kind, lookup::FailureKind::unreadable);
    EXPECT_TRUE(lookup::mb_lookup_barcode("0123").value.empty());
    EXPECT_EQ(lookup::acoustid_lookup("FP", 100).failure->kind, lookup::FailureKind::unreadable);
    const auto r = run(tagged());
    // The title can only come from the file's own tag here, since no service gave a usable reply.
    EXPECT_EQ(r.title, "Song");
    EXPECT_FALSE(r.cover.has_value());
}

TEST_F(HostileLookup, AcoustIdErrorTextsNeverCarryTheReply) {
    // The filler sits in a member outside the error message, so any run of x in the note would
    // have been copied from the rest of the reply.
    const std::string filler(100000, 'x');
    server.json("POST", "/v2/lookup",
                R"({"status": "error", "error": {"message": "bad key"}, "echo": ")" + filler + R"("})");
    const auto found = lookup::acoustid_lookup("FP", 100);
    ASSERT_TRUE(found.failed());
    const std::string note = found.note();
    // rfind with position 0 tests only the start of the text, so this means "begins with".
    EXPECT_EQ(note.rfind("AcoustID rechazó la consulta (", 0), 0u);
    EXPECT_NE(note.find("bad key"), std::string::npos);
    EXPECT_EQ(note.find("xxxx"), std::string::npos);
    EXPECT_LT(note.size(), 600u);
}

TEST_F(HostileLookup, InvalidUtf8InRepliesIsNotJson) {
    // The bytes FF and FE never occur in UTF-8, and C0 AF is an overlong form of "/". The JSON
    // around them is well formed and the status is ok, so the encoding alone makes the reply
    // unreadable.
    const std::string bad = "{\"releases\": [{\"id\": \"r\xFF\xFE\", \"title\": \"\xC0\xAF\"}], \"status\": \"ok\"}";
    everywhere([bad](const httplib::Request&, httplib::Response& res) { res.set_content(bad, "application/json"); });
    EXPECT_TRUE(lookup::mb_lookup_barcode("0123").value.empty());
    const auto r = run(tagged());
    EXPECT_EQ(r.title, "Song");
}

TEST_F(HostileLookup, BusyForeverEndsEachRequestInTime) {
    for (int status : {429, 503}) {
        server.clear();
        everywhere([status](const httplib::Request&, httplib::Response& res) {
            res.status = status;
            // Obeying this header would mean waiting an hour, which none of the time checks below
            // would let through.
            res.set_header("Retry-After", "3600");
            res.set_content("{}", "application/json");
        });
        auto t0 = Clock::now();
        EXPECT_TRUE(lookup::mb_lookup_barcode("0123").value.empty());
        // one retry after a 503, its wait capped by retry_after_cap
        EXPECT_LT(seconds_since(t0), 2 * (1.0 + 2.0)) << status;
        t0 = Clock::now();
        const auto r = run(tagged());
        EXPECT_EQ(r.title, "Song") << status;
        EXPECT_FALSE(r.cover.has_value()) << status;
        // This bounds the whole lookup, with all its steps and retries, where the check above
        // bounds a single call.
        EXPECT_LT(seconds_since(t0), 60.0) << status;
    }
}

TEST_F(HostileLookup, HugeAndTricklingRepliesEndInTimeAndTheRecordComesBack) {
    // 1 GB announced and streamed, never held.
    everywhere([](const httplib::Request&, httplib::Response& res) {
        // The provider is called again and again until 1 GiB has been sent. Each call writes at
        // most one 64 KiB chunk, and std::min keeps the last one within the announced length.
        res.set_content_provider(size_t{1} << 30, "application/json",
                                 [](size_t offset, size_t length, httplib::DataSink& sink) {
                                     (void)offset;
                                     static const std::string chunk(1 << 16, '[');
                                     return sink.write(chunk.data(), std::min(length, chunk.size()));
                                 });
    });
    auto t0 = Clock::now();
    EXPECT_TRUE(lookup::mb_lookup_barcode("0123").value.empty());
    EXPECT_LT(seconds_since(t0), 1.0 + 2.0);
    EXPECT_TRUE(lookup::cover_bytes("rel-1").value.empty());
    auto r = run(tagged());
    EXPECT_EQ(r.title, "Song");
    EXPECT_LT(peak_mib(), 400.0);

    // One byte a second.
    server.clear();
    everywhere([](const httplib::Request&, httplib::Response& res) {
        // A chunked reply announces no length, and this provider never marks its end, so the
        // client cannot tell how much is still to come.
        res.set_chunked_content_provider("application/json", [](size_t, httplib::DataSink& sink) {
            std::this_thread::sleep_for(1s);
            return sink.write("[", 1);
        });
    });
    t0 = Clock::now();
    EXPECT_TRUE(lookup::mb_lookup_barcode("0123").value.empty());
    EXPECT_LT(seconds_since(t0), 1.0 + 2.0);
    t0 = Clock::now();
    // The single "[" received so far is not judged as JSON: the time limit decides what kind of
    // failure is reported.
    EXPECT_EQ(lookup::mb_release("rel-1").failure->kind, lookup::FailureKind::timeout);
    EXPECT_LT(seconds_since(t0), 1.0 + 2.0);
    r = run(tagged());
    EXPECT_EQ(r.title, "Song");
}

// Against services that send one byte a second, each service is asked once
// in a lookup: after its first time-out, its later steps get the same note
// at once instead of waiting for their own limits.
TEST_F(HostileLookup, AServiceThatTimedOutIsNotAskedAgainInTheLookup) {
    const fakes::FakeServer::Handler trickle = [](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("application/json", [](size_t, httplib::DataSink& sink) {
            std::this_thread::sleep_for(1s);
            return sink.write("[", 1);
        });
    };
    everywhere(trickle);
    for (const char* discogs : {"/database/search", "/releases/"}) server.on("GET", discogs, trickle);
    const auto t0 = Clock::now();
    const auto r = run(tagged());
    const double took = seconds_since(t0);
    // The recording (MusicBrainz), a candidate's cover (Cover Art Archive)
    // and the catalogue search (Discogs) each time out once; the release
    // group, the release's details, the other cover searches and the other
    // Discogs searches are not sent.
    EXPECT_EQ(server.count("/ws/2/"), 1u);
    // Release and release-group covers come from the same service, so their requests are added up:
    // one time-out must silence both. The two Discogs paths are summed below for the same reason.
    EXPECT_EQ(server.count("/release/") + server.count("/release-group/"), 1u);
    EXPECT_EQ(server.count("/database/search") + server.count("/releases/"), 1u);
    // Three services at one second each, plus four seconds for the rest of the lookup, make 7 s.
    // Waiting out every skipped step as well would soon exceed that.
    EXPECT_LT(took, 3 * 1.0 + 4.0);
    for (const char* note : {"MusicBrainz no responde (tiempo agotado)", "Cover Art Archive no responde (tiempo agotado)"})
        EXPECT_EQ(std::count(r.notes.begin(), r.notes.end(), note), 1) << note;
    EXPECT_EQ(r.title, "Song");

    // The next lookup trusts every service again.
    server.clear();
    (void)run(tagged());
    // The earlier requests were cleared, so 1 means a new request went out. A time-out remembered
    // beyond its own lookup would give 0.
    EXPECT_EQ(server.count("/ws/2/"), 1u);
}

TEST_F(HostileLookup, CoversThatAreNoPicturesAreDropped) {
    const std::string png = lookupfixture::picture(7);
    // The Content-Type claims a JPEG, so the page can be turned down only by looking at the bytes.
    server.on("GET", "/release/html/front", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<html><script>alert(1)</script></html>", "image/jpeg");
    });
    // The first half of a real PNG still has a correct signature and header, so checking the
    // beginning alone would let it pass.
    server.on("GET", "/release/cut/front", [png](const httplib::Request&, httplib::Response& res) {
        res.set_content(png.substr(0, png.size() / 2), "image/png");
    });
    server.on("GET", "/release/good/front", [png](const httplib::Request&, httplib::Response& res) {
        res.set_content(png, "image/png");
    });
    EXPECT_TRUE(lookup::cover_bytes("html").value.empty());
    EXPECT_TRUE(lookup::cover_bytes("cut").value.empty());
    // The two unusable covers are passed over and the third is returned byte for byte, not encoded
    // anew.
    EXPECT_EQ(lookup::cover_bytes_any({"html", "cut", "good"}).value, png);
}

}  // namespace
