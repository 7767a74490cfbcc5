/*
 * Checks CommandLine::parse through its results: a table covers accepted and refused arguments,
 * and separate tests cover the two switches that are on by default, the usage text and the error
 * text. Each test parses its own list, so they share no state.
 */
#include "app/CommandLine.h"

#include <gtest/gtest.h>

namespace {
struct Case
{
    // The rows below fill these fields by position, so a new field belongs at the end with a
    // default, as `supervised` has; rows that leave it out then still mean false.
    QStringList args;
    QString appDir;
    bool headless, help, version;
    bool error;
    bool supervised = false;
};

TEST(CommandLineTest, ParsesOptionsAndRefusesWhatItDoesNotKnow)
{
    const Case cases[] = {
        {{}, "", false, false, false, false},
        {{"--headless", "--app-dir", "/srv/gw"}, "/srv/gw", true, false, false, false},
        {{"--app-dir=rel/dir"}, "rel/dir", false, false, false, false},
        {{"--help"}, "", false, true, false, false},
        {{"--version"}, "", false, false, true, false},
        {{"--app-dir"}, "", false, false, false, true},
        {{"--app-dir="}, "", false, false, false, true},
        {{"--app-dir", ""}, "", false, false, false, true},
        {{"--headles"}, "", false, false, false, true},
        {{"-x"}, "", false, false, false, true},
        {{"stray"}, "", false, false, false, true},
        {{"--bogus", "--help"}, "", false, false, false, true}, // an error wins over --help
        {{"--supervised", "--headless"}, "", true, false, false, false, true},
        {{"--supervised=1"}, "", false, false, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const CommandLine cl = CommandLine::parse(c.args);
        EXPECT_EQ(!cl.error.isEmpty(), c.error) << cl.error.toStdString();
        // After an error only the error itself is checked; the other fields are not part of what
        // these rows promise.
        if (c.error)
            continue;
        EXPECT_EQ(cl.appDir, c.appDir);
        EXPECT_EQ(cl.headless, c.headless);
        EXPECT_EQ(cl.help, c.help);
        EXPECT_EQ(cl.version, c.version);
        EXPECT_EQ(cl.supervised, c.supervised);
    }
}

TEST(CommandLineTest, TerminalQrCodeIsOnUnlessTurnedOff)
{
    EXPECT_TRUE(CommandLine::parse({"--headless"}).terminalQr);
    const CommandLine off = CommandLine::parse({"--headless", "--no-terminal-qr"});
    EXPECT_TRUE(off.error.isEmpty());
    EXPECT_FALSE(off.terminalQr);
    // A switch takes no value: even "=yes" is an error and is not read as the plain switch.
    EXPECT_FALSE(CommandLine::parse({"--no-terminal-qr=yes"}).error.isEmpty());
}

TEST(CommandLineTest, MetricsAreOnUnlessTurnedOff)
{
    EXPECT_TRUE(CommandLine::parse({"--headless"}).metrics);
    const CommandLine off = CommandLine::parse({"--no-metrics", "--headless"});
    EXPECT_TRUE(off.error.isEmpty());
    EXPECT_FALSE(off.metrics);
    EXPECT_TRUE(off.headless);
    EXPECT_FALSE(CommandLine::parse({"--no-metrics=1"}).error.isEmpty());
    // Keeps the usage text in step with the parser for this switch.
    EXPECT_TRUE(CommandLine::usage("x").contains("--no-metrics"));
}

TEST(CommandLineTest, ErrorNamesTheOffendingOption)
{
    EXPECT_TRUE(CommandLine::parse({"--verbose"}).error.contains("--verbose"));
}
} // namespace
