/*
 * Checks where log lines go with and without an installed logger. A collecting logger keeps
 * messages in memory while a capture of standard error shows what the default sink printed, so a
 * line sent to the wrong place is noticed. The current logger is set through static calls and
 * would outlast a test, so each installation is tied to a scope that ends by setting it to null.
 */
#include <ostrel/Logger.h>

#include <StderrCapture.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
struct CollectingLogger : ostrel::Logger
{
    std::vector<std::string> lines;
    void writeMessage (const ostrel::String& message) override { lines.push_back (message.toStdString()); }
};

// Restores the default sink even when an assertion fails.
struct InstalledLogger
{
    explicit InstalledLogger (ostrel::Logger* l) { ostrel::Logger::setCurrentLogger (l); }
    ~InstalledLogger() { ostrel::Logger::setCurrentLogger (nullptr); }
};
} // namespace

TEST (OstrelLogger, DefaultSinkWritesTheLineToStandardError)
{
    ASSERT_EQ (ostrel::Logger::getCurrentLogger(), nullptr);
    gvn::test::StderrCapture capture;
    ostrel::Logger::writeToLog ("abc");
    // An empty message still ends its line, giving the second of the two adjacent newlines
    // expected below.
    ostrel::Logger::writeToLog ("");
    ostrel::Logger::writeToLog (ostrel::String ("size ") + ostrel::String (42u));
    capture.stop();
    EXPECT_EQ (capture.text(), "abc\n\nsize 42\n");
}

TEST (OstrelLogger, InstalledLoggerReceivesEveryLineAndCanBeRemoved)
{
    // Declared outside the inner block so that it outlives its installation.
    CollectingLogger logger;
    {
        InstalledLogger installed (&logger);
        EXPECT_EQ (ostrel::Logger::getCurrentLogger(), &logger);
        gvn::test::StderrCapture capture;
        ostrel::Logger::writeToLog ("one");
        ostrel::Logger::writeToLog ("two");
        capture.stop();
        EXPECT_EQ (capture.text(), "");
    }
    EXPECT_EQ (logger.lines, (std::vector<std::string> { "one", "two" }));

    gvn::test::StderrCapture capture;
    ostrel::Logger::writeToLog ("three");
    capture.stop();
    EXPECT_EQ (capture.text(), "three\n");
    EXPECT_EQ (logger.lines.size(), 2u);
}

TEST (OstrelLogger, AssertionReportHasNoEffect)
{
    CollectingLogger logger;
    gvn::test::StderrCapture capture;
    ostrel::logAssertion ("ostrel/src/ostrel/ReadWriteLock", 103);
    {
        InstalledLogger installed (&logger);
        ostrel::logAssertion (nullptr, -1);
    }
    capture.stop();
    EXPECT_EQ (capture.text(), "");
    EXPECT_TRUE (logger.lines.empty());
}
