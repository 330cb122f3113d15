// The version map and the script names, with resource sets of the tests' own.
#include <QStringList>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "storage/TStorageError.h"
#include "storage/TVersioning.h"
#include "tests/storage/StorageTestSupport.h"

using ::testing::ElementsAre;

// The cases fix the parse rules. Only the last line counts, and a single trailing line break is
// ignored, but a blank line after it becomes the last line and reads 0. The value is all the text
// after the first "=", and spaces around it are allowed. Anything that is not a non-negative
// 32-bit integer gives 0.
TEST(TVersioningTest, TargetIsTheNumberAfterTheFirstEqualsSignOfTheLastLine) {
    const struct {
        const char* Name;
        QByteArray Map;
        int Expected;
    } cases[] = {
        {"this release", "0.0.0.0=0", 0},
        {"two lines", "0.0.0.0=0\r\n1.0.0.0=3", 3},
        {"line end after the last line", "0.0.0.0=0\r\n1.0.0.0=3\r\n", 3},
        {"LF only", "0.0.0.0=0\n1.0.0.0=4", 4},
        {"earlier larger numbers do not matter", "0.0.0.0=9\r\n1.0.0.0=2", 2},
        {"last line without =", "0.0.0.0=3\r\n1.0.0.0", 0},
        {"last line not a number", "0.0.0.0=3\r\n1.0.0.0=x", 0},
        {"empty last line", "0.0.0.0=3\r\n\r\n", 0},
        {"text after the first =", "1.0.0.0=2=3", 0},
        {"empty value", "1.0.0.0=", 0},
        {"empty map", "", 0},
        {"spaces around the number", "1.0.0.0= 5 ", 5},
        {"negative", "1.0.0.0=-2", 0},
        {"beyond 32 bits", "1.0.0.0=2147483648", 0},
        {"no program version", "=7", 7},
    };
    for (const auto& c : cases) {
        // Each case builds a fresh TVersioning over a resource set holding only the VERSIONS map.
        const TVersioning v(MapLoader({{"VERSIONS", c.Map}}));
        EXPECT_EQ(v.MaxVersionDB(), c.Expected) << c.Name;
    }
}

TEST(TVersioningTest, WithoutAVersionMapTheBuildIsBroken) {
    // An empty resource set has no VERSIONS entry, and the constructor throws instead of settling
    // on 0.
    EXPECT_THROW(TVersioning(MapLoader({})), TStorageError);
}

TEST(TVersioningTest, ScriptNamesHaveAtLeastThreeDigits) {
    // Numbers are zero-padded to three digits, and wider numbers keep every digit: 1234 gives
    // SQL_1234.
    EXPECT_EQ(TVersioning::ScriptName(0), "SQL_000");
    EXPECT_EQ(TVersioning::ScriptName(7), "SQL_007");
    EXPECT_EQ(TVersioning::ScriptName(42), "SQL_042");
    EXPECT_EQ(TVersioning::ScriptName(1234), "SQL_1234");
}

TEST(TVersioningTest, GetSQLReplacesTheListWithTheScriptLinesOrRaisesForAMissingScript) {
    const TVersioning v(
        MapLoader({{"VERSIONS", "0.0.0.0=7"},
                   {"SQL_007", "create table A (X);\r\ninsert into A values (1);\r\n"},
                   {"SQL_1234", "select 1;"}}));
    // The list starts non-empty to show that GetSQL replaces its contents instead of appending to
    // them.
    QStringList sql{"old"};
    v.GetSQL(7, sql);
    // The script is split at CRLF, and the trailing line break adds no empty entry.
    EXPECT_THAT(sql, ElementsAre("create table A (X);", "insert into A values (1);"));
    v.GetSQL(1234, sql);
    EXPECT_THAT(sql, ElementsAre("select 1;"));
    try {
        // This map has no script for 8, and the error names the padded resource SQL_008.
        v.GetSQL(8, sql);
        ADD_FAILURE() << "no error";
    } catch (const TStorageError& e) {
        EXPECT_STREQ(e.what(), "Resource SQL_008 not found");
    }
}

TEST(TVersioningTest, CapturesTheProgramVersion) {
    // The program version comes from the build, not from the left-hand side of the map.
    const TVersioning v(MapLoader({{"VERSIONS", "0.0.0.0=0"}}));
    EXPECT_EQ(v.CurrentVersionSoft(), "0.9.8.0");
}
