// The shipped style files and the style folder a new user gets: created and filled only when
// missing, never touched once there.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "presentation/StyleFolder.h"
#include "presentation/TStyleFile.h"

namespace {

// Reads a shipped style from the Qt resources under ":/styles/"; an unreadable one gives empty
// bytes, which then fail to parse.
QByteArray Resource(const QString& _Name) {
    QFile f(QStringLiteral(":/styles/") + _Name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Exactly three shipped files are expected. Each must parse, define all seven colour names, and
// have a selector for every listed control style, written in lower case the way the parser leaves
// styleName values.
TEST(ShippedStyles, EachParsesAndDefinesTheSevenColours) {
    ASSERT_EQ(ShippedStyleFiles().size(), 3);
    for (const QString& name : ShippedStyleFiles()) {
        SCOPED_TRACE(name.toStdString());
        const TStyleParseResult parsed = TStyleFile::Parse(Resource(name));
        ASSERT_TRUE(parsed.Ok()) << parsed.Error.toStdString();
        for (const QString& colour : StyleColourNames()) {
            EXPECT_TRUE(parsed.Style->Colour(colour).has_value()) << colour.toStdString();
        }
        // Every control style of the window is there, the seven colours aside.
        for (const char* style :
             {"btfenetre", "cornerbutton1style1", "cornerbutton4style1", "groupbox1style1",
              "groupbox1style2", "groupbox1style3", "radiobutton3style1", "edit1style1",
              "numberbox2style1", "combobox1style1", "switchstyle", "lblsessionstyle1",
              "lblnorelaydetectedstyle1"}) {
            EXPECT_TRUE(parsed.Style->StyleSheet().contains(
                QStringLiteral("[styleName=\"%1\"]").arg(QLatin1String(style))))
                << style;
        }
    }
}

// The missing parent folders are made as well. An empty string means success, and each copy must
// match its resource byte for byte and be writable by its owner.
TEST(StyleFolder, ANewFolderGetsTheShippedFilesWritable) {
    QTemporaryDir data;
    const QString folder = data.filePath(QStringLiteral("Quorbeck/Marnox/Styles/"));
    EXPECT_EQ(EnsureStyleFolder(folder), QString());
    QDir dir(folder);
    EXPECT_EQ(dir.entryList(QDir::Files, QDir::Name),
              (QStringList{"GrayDark.style", "GrayLite.style", "RedLite.style"}));
    for (const QString& name : ShippedStyleFiles()) {
        QFile copy(dir.filePath(name));
        ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
        EXPECT_EQ(copy.readAll(), Resource(name));
        EXPECT_TRUE(copy.permissions() & QFileDevice::WriteOwner);
    }
}

TEST(StyleFolder, AnExistingFolderIsNeverTouched) {
    QTemporaryDir data;
    const QString folder = data.filePath(QStringLiteral("Styles"));
    ASSERT_TRUE(QDir().mkpath(folder));
    // The operator kept only the light theme, edited.
    QFile lite(folder + QStringLiteral("/GrayLite.style"));
    ASSERT_TRUE(lite.open(QIODevice::WriteOnly));
    lite.write("# mine\n[sheet]\n");
    lite.close();

    // An empty string again, with no shipped file added beside the kept one.
    EXPECT_EQ(EnsureStyleFolder(folder), QString());
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{"GrayLite.style"});
    ASSERT_TRUE(lite.open(QIODevice::ReadOnly));
    EXPECT_EQ(lite.readAll(), QByteArray("# mine\n[sheet]\n"));

    // An empty folder stays empty too.
    const QString empty = data.filePath(QStringLiteral("Empty"));
    ASSERT_TRUE(QDir().mkpath(empty));
    EXPECT_EQ(EnsureStyleFolder(empty), QString());
    EXPECT_TRUE(QDir(empty).isEmpty());
}

// A plain file named "data" stands where a folder is needed, so "data/Styles" cannot be made; the
// error names the folder and no folder appears.
TEST(StyleFolder, AFolderThatCannotBeMadeIsReported) {
    QTemporaryDir data;
    QFile blocker(data.filePath(QStringLiteral("data")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString folder = data.filePath(QStringLiteral("data/Styles"));
    const QString error = EnsureStyleFolder(folder);
    EXPECT_TRUE(error.contains(folder)) << error.toStdString();
    EXPECT_FALSE(QFileInfo(folder).isDir());
}

} // namespace
