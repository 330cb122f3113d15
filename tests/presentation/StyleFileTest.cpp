/*
 * Tests style files: each "name = #AARRGGBB" line gives a named colour, a "[sheet]" line starts a
 * style sheet that is kept as it stands, and any other line fails the whole parse with a message
 * naming the line. The tests cover valid and invalid texts, colour lookup without regard to case,
 * the lowering of styleName values in the sheet, and a round-trip fuzz. They also check loading
 * from disk, where a missing path is told apart from a file that fails and from one that is not a
 * regular file. ValidStyle is shared by several of the tests.
 */
#include "presentation/TStyleFile.h"

#include <chrono>
#include <future>
#include <random>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// A small valid file: the seven colours and a sheet that selects two controls.
const QByteArray ValidStyle = "# test style\n"
                              "CouleurFormFond = #FFF5F5F5\n"
                              "CouleurMenuFond=#FF3B3B3B\n"
                              "CouleurCadreEtat\t=\t#ff808080\n"
                              "CouleurImgLink = #FFF24E42\n"
                              "CouleurIconeUnchecked = #FF909090\n"
                              "CouleurIconeChecked = #FF008000\n"
                              "CouleurTexte = #FF202020\n"
                              "[sheet]\n"
                              "*[styleName=\"btFEnetre\"] { border: none; }\n"
                              "QLabel[styleName=\"lblSessionStyle1\"] { color: #FF202020; }\n";

// Returns true only when the file opens and every byte is written; the file closes when f leaves
// scope.
bool WriteFile(const QString& _Path, const QByteArray& _Bytes) {
    QFile f(_Path);
    return f.open(QIODevice::WriteOnly) && f.write(_Bytes) == _Bytes.size();
}

} // namespace

// Expected brushes are listed in file order. Whitespace around a name and its value is dropped,
// the [sheet] line may be padded, and the sheet keeps its own line ends, including CRLF.
TEST(StyleFileParse, ValidFiles) {
    struct Case {
        const char* name;
        QByteArray text;
        QList<std::pair<QString, TArgb>> brushes;
        QString sheet;
    };
    const Case cases[] = {
        {"a sheet alone", "[sheet]\n", {}, ""},
        {"no line end after [sheet]", "[sheet]", {}, ""},
        {"brushes with spaces, tabs and lower-case hex",
         " CouleurTexte =  #ff00aA10 \n\tX_2\t=\t#80000000\n[sheet]\nQWidget {}\n",
         {{"CouleurTexte", 0xFF00AA10}, {"X_2", 0x80000000}},
         "QWidget {}\n"},
        {"CRLF, BOM and comments",
         "\xEF\xBB\xBF# c\r\n\r\nA = #01020304\r\n  # c\r\n [sheet] \r\nQLabel {}\r\n",
         {{"A", 0x01020304}},
         "QLabel {}\r\n"},
        {"lone CR line ends", "A=#FFFFFFFF\r[sheet]\rQLabel {}", {{"A", 0xFFFFFFFF}}, "QLabel {}"},
        {"the sheet is taken as it stands after [sheet]",
         "[sheet]\nB = #FF000000\n[sheet]\n# not a comment\n",
         {},
         "B = #FF000000\n[sheet]\n# not a comment\n"},
        {"accented text in the sheet", "[sheet]\n/* th\xC3\xA8me */\n", {}, u"/* thème */\n"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TStyleParseResult r = TStyleFile::Parse(c.text);
        // ASSERT ends the case before Style is dereferenced after a failure.
        ASSERT_TRUE(r.Ok()) << r.Error.toStdString();
        QList<std::pair<QString, TArgb>> brushes;
        for (const TStyleBrush& b : r.Style->Brushes()) {
            brushes.append({b.Name, b.Colour});
        }
        EXPECT_EQ(brushes, c.brushes);
        EXPECT_EQ(r.Style->StyleSheet(), c.sheet);
    }
}

TEST(StyleFileParse, InvalidFilesSayWhy) {
    const struct {
        const char* name;
        QByteArray text;
        QString error;
    } cases[] = {
        {"empty", "", "no [sheet] line"},
        {"brushes only", "A = #FF000000\n", "no [sheet] line"},
        {"a colour word", "CouleurTexte = red\n[sheet]\n",
         R"(line 1: "CouleurTexte" is not a colour (#AARRGGBB): "red")"},
        {"six digits", "\nCouleurTexte = #FF0000\n[sheet]\n",
         R"(line 2: "CouleurTexte" is not a colour (#AARRGGBB): "#FF0000")"},
        {"ten digits", "A = #FF00000000\n[sheet]\n",
         R"(line 1: "A" is not a colour (#AARRGGBB): "#FF00000000")"},
        {"not hex", "A = #GG000000\n[sheet]\n",
         R"(line 1: "A" is not a colour (#AARRGGBB): "#GG000000")"},
        {"empty value", "A =\n[sheet]\n", R"(line 1: "A" is not a colour (#AARRGGBB): "")"},
        {"no name", "= #FF000000\n[sheet]\n", R"(line 1: bad colour name "")"},
        {"a space in the name", "Couleur Texte = #FF000000\n[sheet]\n",
         R"(line 1: bad colour name "Couleur Texte")"},
        {"a digit first", "1A = #FF000000\n[sheet]\n", R"(line 1: bad colour name "1A")"},
        {"twice in another case", "CouleurTexte=#FF000000\ncouleurtexte=#FF000001\n[sheet]\n",
         R"(line 2: "couleurtexte" given twice)"},
        {"a stray line", "A=#FF000000\r\nQWidget { color: red; }\r\n[sheet]\r\n",
         R"(line 2: expected name = #AARRGGBB or [sheet], found "QWidget { color: red; }")"},
        {"a long stray line is cut short", QByteArray(100, 'x') + "\n[sheet]\n",
         "line 1: expected name = #AARRGGBB or [sheet], found \"" + QString(40, u'x') + "...\""},
        {"[sheet] in another case", "[Sheet]\n",
         R"(line 1: expected name = #AARRGGBB or [sheet], found "[Sheet]")"},
        {"a NUL byte", QByteArray("[sheet]\nQWidget {}\0", 19), "not a text file (NUL byte)"},
        {"not UTF-8", "[sheet]\n/* \xE9 */\n", "not UTF-8 text"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TStyleParseResult r = TStyleFile::Parse(c.text);
        EXPECT_FALSE(r.Ok());
        EXPECT_EQ(r.Error, c.error);
    }
}

// The expected colours follow the order of StyleColourNames, which is also the order of the lines
// in ValidStyle. An unknown name, an empty name, or a file with no brushes gives nullopt.
TEST(StyleFileParse, ColoursAreFoundWithoutRegardToCase) {
    const TStyleParseResult r = TStyleFile::Parse(ValidStyle);
    ASSERT_TRUE(r.Ok()) << r.Error.toStdString();
    const TStyleFile& s = *r.Style;
    const TArgb expected[] = {0xFFF5F5F5, 0xFF3B3B3B, 0xFF808080, 0xFFF24E42,
                              0xFF909090, 0xFF008000, 0xFF202020};
    ASSERT_EQ(StyleColourNames().size(), 7);
    for (int i = 0; i < 7; ++i) {
        const QString& name = StyleColourNames()[i];
        EXPECT_EQ(s.Colour(name), expected[i]) << name.toStdString();
        EXPECT_EQ(s.Colour(name.toLower()), expected[i]);
        EXPECT_EQ(s.Colour(name.toUpper()), expected[i]);
    }
    EXPECT_EQ(s.Colour("CouleurFond"), std::nullopt);
    EXPECT_EQ(s.Colour(""), std::nullopt);
    EXPECT_EQ(TStyleFile::Parse("[sheet]\n").Style->Colour("CouleurTexte"), std::nullopt);
}

// NormaliseStyleSheet lower-cases each styleName attribute value, quoted or not, and with =, ~= or
// |=. It rewrites the attribute name as styleName and drops the spaces before the value, but keeps
// those after it. Other attributes and an unclosed quote are left alone. The second check shows a
// second pass changes nothing.
TEST(StyleFileParse, StyleNamesInTheSheetAreLowerCased) {
    const struct {
        QString in;
        QString out;
    } cases[] = {
        {R"(*[styleName="btFEnetre"] {})", R"(*[styleName="btfenetre"] {})"},
        {R"(QGroupBox[ stylename = 'GroupBox1Style1' ] {})",
         R"(QGroupBox[styleName='groupbox1style1' ] {})"},
        {R"([STYLENAME=Switchstyle])", R"([styleName=switchstyle])"},
        {R"([styleName~="A"], [styleName|="B"])", R"([styleName~="a"], [styleName|="b"])"},
        {R"(QLabel[objectName="lblSession"] { color: #FFAABBCC; })",
         R"(QLabel[objectName="lblSession"] { color: #FFAABBCC; })"},
        {R"([styleName="unclosed)", R"([styleName="unclosed)"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NormaliseStyleSheet(c.in), c.out) << c.in.toStdString();
        EXPECT_EQ(NormaliseStyleSheet(c.out), c.out) << c.in.toStdString();
    }
    const TStyleParseResult r = TStyleFile::Parse(ValidStyle);
    ASSERT_TRUE(r.Ok());
    EXPECT_EQ(r.Style->StyleSheet(),
              "*[styleName=\"btfenetre\"] { border: none; }\n"
              "QLabel[styleName=\"lblsessionstyle1\"] { color: #FF202020; }\n");
    EXPECT_EQ(NormaliseStyleName("btFEnetre"), "btfenetre");
    EXPECT_STREQ(StyleNameProperty, "styleName");
}

TEST(StyleFileParse, AnyBytesParseOrFailWithoutHarm) {
    // Whatever comes in, a valid result writes back to text that parses to the same style.
    std::mt19937 rng(7);
    // The alphabet holds the letters of "sheet" and the brackets, so edits can make or break the
    // [sheet] line by chance.
    const char alphabet[] = "#=[]sheet \t\r\nAF09xG\xC3\xA9\xFF";
    for (int round = 0; round < 3000; ++round) {
        QByteArray text;
        if (round % 2 == 0) {
            const int n = std::uniform_int_distribution<int>(0, 80)(rng);
            for (int i = 0; i < n; ++i) {
                text.append(round % 4 == 0 ? static_cast<char>(rng() & 0xFF)
                                           : alphabet[rng() % (sizeof alphabet - 1)]);
            }
        } else {
            text = ValidStyle;
            const int edits = std::uniform_int_distribution<int>(1, 5)(rng);
            for (int i = 0; i < edits; ++i) {
                const auto at = static_cast<qsizetype>(rng() % (text.size() + 1));
                const char c = alphabet[rng() % (sizeof alphabet - 1)];
                if (rng() % 2 == 0) {
                    text.insert(at, c);
                } else {
                    text.remove(at, 1);
                }
            }
        }
        const TStyleParseResult r = TStyleFile::Parse(text);
        if (!r.Ok()) {
            ASSERT_FALSE(r.Error.isEmpty());
            continue;
        }
        QByteArray again;
        for (const TStyleBrush& b : r.Style->Brushes()) {
            // number() drops leading zeros, so padding to eight digits keeps the format;
            // 0x01020304 becomes "01020304".
            again += b.Name.toUtf8() + "=#" +
                     QByteArray::number(b.Colour, 16).rightJustified(8, '0') + "\n";
        }
        // The normalised sheet is written back as it stands; normalising it again must leave it
        // unchanged for the last check to hold.
        again += "[sheet]\n" + r.Style->StyleSheet().toUtf8();
        const TStyleParseResult back = TStyleFile::Parse(again);
        ASSERT_TRUE(back.Ok()) << text.toHex().constData();
        ASSERT_EQ(back.Style->Brushes().size(), r.Style->Brushes().size());
        for (const TStyleBrush& b : r.Style->Brushes()) {
            ASSERT_EQ(back.Style->Colour(b.Name), b.Colour);
        }
        ASSERT_EQ(back.Style->StyleSheet(), r.Style->StyleSheet());
    }
}

// A missing path or a directory gives slNoFile. A parse error gives slFailed with the path in
// front of the message, and an empty file and an oversized file fail the same way. A good file
// gives slLoaded with its colours.
TEST(StyleFileLoad, TellsNoFileFromAFileThatFails) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.path() + "/";

    EXPECT_EQ(LoadStyleFile(folder + "GrayDark.style").Kind, TStyleLoadResult::TKind::slNoFile);
    ASSERT_TRUE(QDir(folder).mkdir("Folder.style"));
    EXPECT_EQ(LoadStyleFile(folder + "Folder.style").Kind, TStyleLoadResult::TKind::slNoFile);

    ASSERT_TRUE(WriteFile(folder + "GrayLite.style", ValidStyle));
    const TStyleLoadResult ok = LoadStyleFile(folder + "GrayLite.style");
    ASSERT_EQ(ok.Kind, TStyleLoadResult::TKind::slLoaded) << ok.Error.toStdString();
    EXPECT_EQ(ok.Style->Colour("CouleurImgLink"), 0xFFF24E42u);

    ASSERT_TRUE(WriteFile(folder + "Bad.style", "CouleurTexte = red\n[sheet]\n"));
    const TStyleLoadResult bad = LoadStyleFile(folder + "Bad.style");
    EXPECT_EQ(bad.Kind, TStyleLoadResult::TKind::slFailed);
    EXPECT_EQ(bad.Style, std::nullopt);
    EXPECT_EQ(bad.Error,
              "Style file " + folder +
                  R"(Bad.style: line 1: "CouleurTexte" is not a colour (#AARRGGBB): "red")");

    ASSERT_TRUE(WriteFile(folder + "Empty.style", ""));
    EXPECT_EQ(LoadStyleFile(folder + "Empty.style").Kind, TStyleLoadResult::TKind::slFailed);

    QByteArray huge = "[sheet]\n";
    // The header plus MaxStyleFileBytes spaces exceeds the limit by eight bytes, and the text is
    // otherwise valid, so only its size can fail it.
    huge += QByteArray(MaxStyleFileBytes, ' ');
    ASSERT_TRUE(WriteFile(folder + "Huge.style", huge));
    const TStyleLoadResult tooLarge = LoadStyleFile(folder + "Huge.style");
    EXPECT_EQ(tooLarge.Kind, TStyleLoadResult::TKind::slFailed);
    EXPECT_TRUE(tooLarge.Error.contains("larger than")) << tooLarge.Error.toStdString();
}

#ifdef Q_OS_UNIX
TEST(StyleFileLoad, OnlyARegularFileIsReadAndNothingElseIsWaitedFor) {
    // A socket and a FIFO are there but are no style files; opening the FIFO to read it would
    // wait for a writer forever (start-up hung on one).
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QLocalServer server;
    server.setSocketOptions(QLocalServer::WorldAccessOption);
    const QString socket = dir.path() + "/Socket.style";
    ASSERT_TRUE(server.listen(socket)) << server.errorString().toStdString();
    const QString fifo = dir.path() + "/Fifo.style";
    // mkfifo returns 0 on success.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    for (const QString& path : {socket, fifo}) {
        SCOPED_TRACE(path.toStdString());
        // The load runs on its own thread, so a blocked open shows up as a timeout and not as a
        // hung test.
        auto load = std::async(std::launch::async, [path] { return LoadStyleFile(path); });
        if (load.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            ADD_FAILURE() << "still waiting";
            // Let it go: a writer that comes and leaves at once.
            QFile writer(path);
            (void)writer.open(QIODevice::WriteOnly);
        }
        // After the writer's open, get() returns even if the load had blocked.
        const TStyleLoadResult r = load.get();
        EXPECT_EQ(r.Kind, TStyleLoadResult::TKind::slFailed);
        EXPECT_EQ(r.Error, "Style file " + path + " is not a regular file");
    }
}
#endif
