// What the fronts share: the command line and the event log's lines.
#include "app/TCommandLine.h"
#include "app/TCommandReader.h"
#include "app/TEventLog.h"
#include "app/THeadlessView.h"

#include <cstdio>
#include <ostream>

#include <QTest>
#include <gtest/gtest.h>

#ifndef Q_OS_WIN
#include <unistd.h>
#endif

// Gives gtest a way to print a QString that fails a comparison, as quoted UTF-8 text rather than
// raw bytes. It sits outside the anonymous namespace because argument-dependent lookup for QString
// searches only the namespace QString belongs to.
inline void PrintTo(const QString& _S, std::ostream* _Os) {
    *_Os << '"' << _S.toStdString() << '"';
}

namespace {

// The arguments are taken by value so a program name can be put first without touching the
// caller's list. ParseCommandLine then sees an argument list shaped like a real argv, and each
// test names only its options.
TCommandLine Parse(QStringList _Args) {
    _Args.prepend(QStringLiteral("marnox"));
    return ParseCommandLine(_Args);
}

// One parse with every option set, then narrower parses. A repeated --simulate-board adds to
// SimulatedBoards in the order given. Host, Port and Protocol are tested as truth values, so they
// must read false when their option is absent.
TEST(CommandLineTest, EveryOption) {
    const TCommandLine line =
        Parse({"--headless", "--demo", "--simulate-board", "ABCDE", "--simulate-board", "X1",
               "--data-dir", "/tmp/d", "--record", "feed.rec", "--immediate"});
    EXPECT_TRUE(line.Error.isEmpty()) << line.Error.toStdString();
    EXPECT_TRUE(line.Headless);
    EXPECT_TRUE(line.Immediate);
    EXPECT_TRUE(line.Demo);
    EXPECT_EQ(line.SimulatedBoards, QStringList({"ABCDE", "X1"}));
    EXPECT_EQ(line.DataDir, QStringLiteral("/tmp/d"));
    EXPECT_EQ(line.Record, QStringLiteral("feed.rec"));
    EXPECT_FALSE(line.Host);
    EXPECT_FALSE(line.Port);

    // Both the "--host=value" form and the separate-value form are accepted. A port of 0 is a
    // value that was given, so it must compare equal to 0 here while it reads false in the parse
    // above, where no port was given.
    const TCommandLine link = Parse({"--host=10.0.0.2", "--port", "0"});
    EXPECT_TRUE(link.Error.isEmpty());
    EXPECT_FALSE(link.Headless);
    EXPECT_FALSE(link.Immediate);
    EXPECT_EQ(link.Host, QStringLiteral("10.0.0.2"));
    EXPECT_EQ(link.Port, 0);
    EXPECT_EQ(Parse({"--port", "65535"}).Port, 65535);
    EXPECT_FALSE(link.Protocol);
    EXPECT_EQ(Parse({"--protocol", "RMonitor"}).Protocol, TTimingProtocol::tpRMonitor);
    EXPECT_EQ(Parse({"--protocol=blocks"}).Protocol, TTimingProtocol::tpBlocks);

    // A ":n" suffix splits the relay count from the identifier. A board without a suffix gets 2
    // relays, as "D" shows, and counts of 1 and 8 are taken. SimulatedRelayCounts lines up index
    // by index with SimulatedBoards.
    const TCommandLine sized = Parse({"--simulate-board", "AB:8", "--simulate-board", "C:1",
                                      "--simulate-board", "D", "--list-boards"});
    EXPECT_TRUE(sized.Error.isEmpty()) << sized.Error.toStdString();
    EXPECT_EQ(sized.SimulatedBoards, QStringList({"AB", "C", "D"}));
    EXPECT_EQ(sized.SimulatedRelayCounts, QList<int>({8, 1, 2}));
    EXPECT_TRUE(sized.ListBoards);
    EXPECT_FALSE(line.ListBoards);

    EXPECT_TRUE(Parse({"--help"}).Help);
    EXPECT_TRUE(Parse({"-h"}).Help);
    EXPECT_TRUE(Parse({"--version"}).Version);
}

// Each line must be refused with an Error text rather than partly applied. The cases cover a port
// past 65535, signed or trailing text, a missing value, identifiers too long or not plain ASCII,
// relay counts 3 and 16, options given twice, a bad IPv4 octet, a 254-character host, --demo with
// --port, and a stray argument.
TEST(CommandLineTest, WrongLinesAreRefused) {
    const QStringList wrong[] = {
        {"--port", "65536"},
        {"--port", "-1"},
        {"--port", "14000x"},
        {"--port"},
        {"--simulate-board", "ABCDEF"},
        {"--simulate-board", ""},
        {"--simulate-board", "A B"},
        {"--simulate-board", "\u00C9TANG"},
        {"--simulate-board", "AB:3"},
        {"--simulate-board", "AB:"},
        {"--simulate-board", "AB:16"},
        {"--simulate-board", ":4"},
        {"--simulate-board", "ABCDEF:4"},
        {"--data-dir", ""},
        {"--host", "a", "--host", "b"},
        {"--host", ""},
        {"--host", "256.1.1.1"},
        {"--host", "timing pc"},
        {"--host", QString(254, u'a')},
        {"--demo", "--port", "14000"},
        {"--protocol", "rmon"},
        {"--protocol", ""},
        {"--protocol", "blocks", "--protocol", "rmonitor"},
        {"--unknown"},
        {"extra"},
    };
    // A failure prints the refused arguments joined by spaces, so the case that parsed without an
    // error can be seen.
    for (const QStringList& args : wrong) {
        EXPECT_FALSE(Parse(args).Error.isEmpty()) << args.join(u' ').toStdString();
    }
}

// A host name with a dot and a dash is accepted. The megabyte-long host shows that the error
// quotes only its first 40 characters, then "..." and the full length: 1024 * 1024 gives the
// 1048576 in the message.
TEST(CommandLineTest, AHostThatIsNoAddressNorHostNameIsRefusedBriefly) {
    EXPECT_TRUE(Parse({"--host", "timing-pc.local"}).Error.isEmpty());
    const TCommandLine line = Parse({"--host", QString(1024 * 1024, u'x')});
    EXPECT_EQ(line.Error, "--host wants an IPv4 address or a host name of at most 253 characters, "
                          "not '" +
                              QString(40, u'x') + "...' (1048576 characters).");
}

// The three display variables are saved, cleared for the checks and put back at the end, so later
// tests run in the environment they started with.
TEST(CommandLineTest, DisplayCheck) {
    const QByteArray saved[] = {qgetenv("QT_QPA_PLATFORM"), qgetenv("DISPLAY"),
                                qgetenv("WAYLAND_DISPLAY")};
    qunsetenv("QT_QPA_PLATFORM");
    qunsetenv("DISPLAY");
    qunsetenv("WAYLAND_DISPLAY");
    QString reason;
#if defined(Q_OS_WIN) || defined(Q_OS_MACOS)
    EXPECT_TRUE(DisplayAvailable(&reason));
#else
    // With none of the three variables set, a Linux-like system has no display and must give a
    // reason. DISPLAY alone, and QT_QPA_PLATFORM set to offscreen alone, are each enough to count
    // as a display.
    EXPECT_FALSE(DisplayAvailable(&reason));
    EXPECT_FALSE(reason.isEmpty());
    qputenv("DISPLAY", ":0");
    EXPECT_TRUE(DisplayAvailable(&reason));
    qunsetenv("DISPLAY");
    qputenv("QT_QPA_PLATFORM", "offscreen");
    EXPECT_TRUE(DisplayAvailable(&reason));
#endif
    const char* names[] = {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"};
    for (int i = 0; i < 3; ++i) {
        // qgetenv returns a null array only for an unset variable, so a variable that was unset is
        // unset again rather than set to an empty value.
        if (saved[i].isNull()) {
            qunsetenv(names[i]);
        } else {
            qputenv(names[i], saved[i]);
        }
    }
}

#ifndef Q_OS_WIN
// The reader runs on the read end of a pipe. The checks show that a partial line is kept across
// writes, "\r\n" is stripped, an empty line is kept and text is decoded as UTF-8. A line over
// MaxLineBytes is dropped with one LineTooLong and the line after it is still read. Bytes left
// without a newline are delivered when input ends, before Ended.
TEST(CommandReaderTest, LinesAsTheyComeAndTheEndOfInput) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    TCommandReader reader(fds[0]);
    QStringList got;
    int tooLong = 0;
    bool ended = false;
    QObject::connect(&reader, &TCommandReader::LineReceived, [&](const QString& _L) { got << _L; });
    QObject::connect(&reader, &TCommandReader::LineTooLong, [&] { ++tooLong; });
    QObject::connect(&reader, &TCommandReader::Ended, [&] { ended = true; });
    // Each write, then the event loop until its lines are in (bounded).
    const auto send = [&](const QByteArray& _Bytes, qsizetype _Lines) {
        ASSERT_EQ(::write(fds[1], _Bytes.constData(), static_cast<std::size_t>(_Bytes.size())),
                  _Bytes.size());
        EXPECT_TRUE(QTest::qWaitFor([&] { return got.size() == _Lines; }, 5000)) << got.size();
    };
    // "ren" ends no line, so only "boards" arrives. The next write completes it as "rename A B".
    send("boards\nren", 1);
    send("ame A B\r\n\n\xc3\xa9t\xc3\xa9\n", 4);
    // The over-long line adds nothing to got: the count moves from 4 to 5 only because of the
    // "boards" that follows it.
    send(QByteArray(TCommandReader::MaxLineBytes + 10, 'x') + "\nboards\n", 5);
    // Closing the write end is the end of input. The 16 bytes without a newline must still come
    // out as a line.
    ASSERT_EQ(::write(fds[1], "last without end", 16), 16);
    ::close(fds[1]);
    EXPECT_TRUE(QTest::qWaitFor([&] { return ended; }, 5000));
    EXPECT_EQ(got, QStringList({"boards", "rename A B", "", QString::fromUtf8("\u00e9t\u00e9"),
                                "boards", "last without end"}));
    EXPECT_EQ(tooLong, 1);
    EXPECT_TRUE(ended);
    EXPECT_TRUE(reader.AtEnd());
    ::close(fds[0]);
}
#endif

// The time is written as hh:mm:ss.zzz, then the kind and each field, all separated by tabs. A tab
// or newline inside a field becomes a space, so one event stays on one line with its columns in
// place. An empty last field leaves a trailing tab.
TEST(EventLogTest, LineLayout) {
    EXPECT_EQ(TEventLog::Line(QTime(14, 3, 5, 7), QStringLiteral("report"),
                              {QStringLiteral("ABCDE"), QStringLiteral("00 FF 01")}),
              "14:03:05.007\treport\tABCDE\t00 FF 01");
    EXPECT_EQ(TEventLog::Line(QTime(0, 0, 0, 0), QStringLiteral("race"),
                              {QStringLiteral("A\tB"), QStringLiteral("x\ny"), QString()}),
              "00:00:00.000\trace\tA B\tx y\t");
}

// The headless view writes both errors and warnings to the log as "error" lines, with an error's
// title and text joined by ": ". Each line ends with a newline, so splitting three lines yields
// four parts, the last one empty. section(u'\t', 1) drops the time column, which varies.
TEST(EventLogTest, WritesWholeLinesAndHeadlessMessagesAsErrors) {
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    TEventLog log(file);
    THeadlessView view(log);
    view.ShowError(QStringLiteral("Error Create Database"), QStringLiteral("disk full"));
    view.ShowWarning(QStringLiteral("Can't connect to Timing software"));
    log.Write(QStringLiteral("board"), {QStringLiteral("arrived"), QStringLiteral("\u00C9TANG")});
    std::rewind(file);
    char buffer[512] = {};
    // One byte is kept back and the buffer starts zeroed. The read count n, not a terminator,
    // bounds the text decoded.
    const std::size_t n = std::fread(buffer, 1, sizeof buffer - 1, file);
    std::fclose(file);
    const QStringList lines = QString::fromUtf8(buffer, static_cast<qsizetype>(n)).split(u'\n');
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[0].section(u'\t', 1), "error\tError Create Database: disk full");
    EXPECT_EQ(lines[1].section(u'\t', 1), "error\tCan't connect to Timing software");
    EXPECT_EQ(lines[2].section(u'\t', 1), QStringLiteral("board\tarrived\t\u00C9TANG"));
    EXPECT_EQ(lines[3], "");
}

} // namespace
