// The window program's command line: the first argument is the file to look
// up, whatever its name looks like; the screenshot tool's options are apart.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <QProcess>
#include <QProcessEnvironment>

#include "pellora/shell/start_args.h"
#include "tests/support/test_support.h"

using pellora::parse_start_args;

TEST(StartArgs, FirstArgumentIsTheFile) {
    // `file` is empty when the arguments name no file, which differs from a file with an empty
    // name.
    struct Case {
        std::vector<std::string> args;
        std::optional<std::string> file;
    };
    // An option given as two arguments takes its value with it: in `--screenshot out.png a.flac`
    // the file is a.flac, not out.png. The `--screenshot=out.png` form uses up one argument only.
    // After `--` the next argument is a file name even when it is spelled like an option.
    const Case cases[] = {
        {{}, std::nullopt},
        {{"/music/a.flac"}, "/music/a.flac"},
        {{"-x.flac"}, "-x.flac"},
        {{"--", "--help"}, "--help"},  // a file of that name
        {{"a.flac", "b.flac"}, "a.flac"},
        {{"song.wav"}, "song.wav"},  // no check of the extension
        {{"--", "--screenshot"}, "--screenshot"},
        {{"--screenshot", "out.png", "a.flac"}, "a.flac"},
        {{"a.flac", "--screenshot", "out.png"}, "a.flac"},
        {{"--screenshot=out.png", "-v.dsf"}, "-v.dsf"},
    };
    for (const Case& c : cases) {
        // The brackets keep the borders between arguments visible in a failure, as in
        // `[--][--help]`; the empty list gives an empty trace.
        std::string joined;
        for (const auto& a : c.args) joined += "[" + a + "]";
        SCOPED_TRACE(joined);
        EXPECT_EQ(parse_start_args(c.args).file, c.file);
    }
}

TEST(StartArgs, ScreenshotOptions) {
    // Three options take their value from the next argument and two carry it after an equals sign,
    // so both spellings are covered by one call.
    auto a = parse_start_args({"--screenshot", "out.png", "--screenshot-size", "800x600", "--screenshot-folder",
                               "/music/album", "--screenshot-tab=1", "--screenshot-collection=/music"});
    EXPECT_EQ(a.screenshot, "out.png");
    EXPECT_EQ(a.size, "800x600");
    EXPECT_EQ(a.folder, "/music/album");
    EXPECT_EQ(a.tab, "1");
    EXPECT_EQ(a.collection, "/music");
    // None of the option values, such as 800x600 or /music/album, may be left over and taken for
    // the file.
    EXPECT_FALSE(a.file.has_value());

    // Without the options, only the size has a default that is not empty.
    auto b = parse_start_args({"a.flac"});
    EXPECT_EQ(b.screenshot, "");
    EXPECT_EQ(b.size, "900x1200");
    EXPECT_EQ(b.folder, "");
    EXPECT_EQ(b.tab, "");
    EXPECT_EQ(b.collection, "");
}

TEST(StartArgs, HelpAndVersionAreOptionsNotFiles) {
    auto help = parse_start_args({"--help"});
    EXPECT_TRUE(help.help);
    EXPECT_FALSE(help.file.has_value());
    EXPECT_TRUE(parse_start_args({"-h"}).help);
    auto version = parse_start_args({"--version"});
    EXPECT_TRUE(version.version);
    EXPECT_FALSE(version.help);
    // The same word after `--` is a file name and no longer sets the version flag.
    auto after = parse_start_args({"--", "--version"});
    EXPECT_FALSE(after.version);
    EXPECT_EQ(after.file, "--version");
    // `rfind` with start position 0 can match only at the very beginning, so this checks a prefix
    // and leaves the version number free.
    EXPECT_EQ(pellora::version_text().rfind("pellora ", 0), 0u);
}

TEST(StartArgs, DisplayNeededUnlessThePlatformDrawsOffScreen) {
    struct Case {
        std::string platform, display, wayland;
        bool ok;
    };
    // An empty platform, xcb and wayland need one of the two display variables. The platforms that
    // draw off screen pass without either, also when plugin options follow a colon, so the name
    // cannot be compared as a whole.
    const Case cases[] = {
        {"", "", "", false},
        {"xcb", "", "", false},
        {"wayland", "", "", false},
        {"", ":0", "", true},
        {"", "", "wayland-0", true},
        {"xcb", ":1", "", true},
        {"offscreen", "", "", true},
        {"offscreen:fontengine=freetype", "", "", true},
        {"minimal", "", "", true},
        {"vnc", "", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.platform + "|" + c.display + "|" + c.wayland);
        EXPECT_EQ(pellora::display_available(c.platform, c.display, c.wayland), c.ok);
    }
    // A `-platform` argument, in either spelling, wins over the second parameter, which is the
    // result when there is no such argument. After `--` the word is no longer an option, so the
    // last call returns the empty second parameter.
    EXPECT_EQ(pellora::chosen_platform({"-platform", "offscreen", "a.flac"}, "xcb"), "offscreen");
    EXPECT_EQ(pellora::chosen_platform({"-platform=minimal"}, ""), "minimal");
    EXPECT_EQ(pellora::chosen_platform({"a.flac"}, "xcb"), "xcb");
    EXPECT_EQ(pellora::chosen_platform({"--", "-platform", "offscreen"}, ""), "");
}

namespace {

// `status` is the exit code after a normal end, -2 after a crash, and stays -1 when the program
// did not finish in time, so neither failure can pass for the 0 or 1 that the tests expect.
struct Ran {
    int status = -1;
    QString out, err;
};

// The built program with nothing in its environment but `env`, ended after
// 20 seconds at most.
Ran run_pellora(const QStringList& args, const QStringList& env = {}) {
    QProcess process;
    // The environment starts empty, so a DISPLAY or QT_QPA_PLATFORM set on the machine that runs
    // the tests does not reach the program. Otherwise the tests without a display would depend on
    // the desktop they run on.
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
    environment.insert(QStringLiteral("HOME"), QString::fromStdString(std::filesystem::temp_directory_path().string()));
    // Only the first equals sign splits a pair: `A=b=c` sets A to `b=c`.
    for (const QString& pair : env) environment.insert(pair.section('=', 0, 0), pair.section('=', 1));
    process.setProcessEnvironment(environment);
    process.start(QString::fromStdString(testsupport::bin("pellora").string()), args);
    Ran ran;
    if (!process.waitForFinished(20000)) {
        // The second wait lets the killed process end before the QProcess object is destroyed.
        process.kill();
        process.waitForFinished(5000);
        ADD_FAILURE() << "pellora " << args.join(' ').toStdString() << " did not end in time";
        return ran;
    }
    // An exit code has a meaning only after a normal exit.
    ran.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    ran.out = QString::fromUtf8(process.readAllStandardOutput());
    ran.err = QString::fromUtf8(process.readAllStandardError());
    return ran;
}

}  // namespace

TEST(Program, HelpAndVersionPrintAndEndWithoutADisplay) {
    Ran help = run_pellora({QStringLiteral("--help")});
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.startsWith(QStringLiteral("Uso: pellora"))) << help.out.toStdString();
    EXPECT_TRUE(help.err.isEmpty()) << help.err.toStdString();

    Ran version = run_pellora({QStringLiteral("--version")});
    EXPECT_EQ(version.status, 0);
    // The equality is exact: the program adds one line break to the version text and prints
    // nothing else.
    EXPECT_EQ(version.out, QString::fromStdString(pellora::version_text()) + QStringLiteral("\n"));
}

TEST(Program, NoDisplayIsOneLineAndStatusOne) {
    // Nothing names a display; and a display that is named but not there.
    for (const QStringList& env : {QStringList{}, QStringList{QStringLiteral("DISPLAY=:187")},
                                   QStringList{QStringLiteral("QT_QPA_PLATFORM=xcb")}}) {
        SCOPED_TRACE(env.join(' ').toStdString());
        Ran ran = run_pellora({}, env);
        EXPECT_EQ(ran.status, 1);
        EXPECT_TRUE(ran.out.isEmpty());
        EXPECT_TRUE(ran.err.startsWith(QStringLiteral("pellora: "))) << ran.err.toStdString();
        // One line break in all means that messages from the toolkit itself would fail the test
        // too. The display `:187` matters here: the variable is set, so the error must also come
        // out when the connection fails.
        EXPECT_EQ(ran.err.count('\n'), 1) << ran.err.toStdString();
    }
}
