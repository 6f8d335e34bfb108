// The window program's command line: the first argument is the file to look
// up, whatever its name looks like; the screenshot tool's options are apart.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "pellora/start_args.h"

using pellora::parse_start_args;

TEST(StartArgs, FirstArgumentIsTheFile) {
    struct Case {
        std::vector<std::string> args;
        std::optional<std::string> file;
    };
    const Case cases[] = {
        {{}, std::nullopt},
        {{"/music/a.flac"}, "/music/a.flac"},
        {{"-x.flac"}, "-x.flac"},
        {{"--help"}, "--help"},
        {{"a.flac", "b.flac"}, "a.flac"},
        {{"song.wav"}, "song.wav"},  // no check of the extension
        {{"--", "--screenshot"}, "--screenshot"},
        {{"--screenshot", "out.png", "a.flac"}, "a.flac"},
        {{"a.flac", "--screenshot", "out.png"}, "a.flac"},
        {{"--screenshot=out.png", "-v.dsf"}, "-v.dsf"},
    };
    for (const Case& c : cases) {
        std::string joined;
        for (const auto& a : c.args) joined += "[" + a + "]";
        SCOPED_TRACE(joined);
        EXPECT_EQ(parse_start_args(c.args).file, c.file);
    }
}

TEST(StartArgs, ScreenshotOptions) {
    auto a = parse_start_args({"--screenshot", "out.png", "--screenshot-size", "800x600", "--screenshot-folder",
                               "/music/album"});
    EXPECT_EQ(a.screenshot, "out.png");
    EXPECT_EQ(a.size, "800x600");
    EXPECT_EQ(a.folder, "/music/album");
    EXPECT_FALSE(a.file.has_value());

    auto b = parse_start_args({"a.flac"});
    EXPECT_EQ(b.screenshot, "");
    EXPECT_EQ(b.size, "900x1200");
    EXPECT_EQ(b.folder, "");
}
