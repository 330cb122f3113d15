// The database resources as the program really finds them: through the Qt resource system
// of a static core linked into an executable.
#include <QList>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "storage/TVersioning.h"
#include "tests/storage/StorageTestSupport.h"

using ::testing::ElementsAre;

TEST(ResourcesTest, VersionMapHasOneLineAVersionWithoutLineEndAfterTheLast) {
    EXPECT_EQ(BuiltInResource("VERSIONS"), QByteArray("0.0.0.0=0\r\n0.9.9.0=1"));
    EXPECT_EQ(TVersioning(QtResourceLoader()).MaxVersionDB(), 1);
}

// Every script up to the target is there, in ASCII with CRLF line ends, and brackets itself in
// one transaction: a script that fails half-way leaves nothing of itself.
TEST(ResourcesTest, ScriptsAreAsciiWithCrlfLineEndsInOneTransaction) {
    for (const char* name : {"SQL_000", "SQL_001"}) {
        SCOPED_TRACE(name);
        const QByteArray sql = BuiltInResource(name);
        ASSERT_FALSE(sql.isEmpty());
        for (qsizetype i = 0; i < sql.size(); ++i) {
            const auto c = static_cast<unsigned char>(sql[i]);
            ASSERT_LT(c, 0x80) << "offset " << i;
            if (c == '\n') {
                ASSERT_TRUE(i > 0 && sql[i - 1] == '\r') << "bare LF at " << i;
            }
            if (c == '\r') {
                ASSERT_TRUE(i + 1 < sql.size() && sql[i + 1] == '\n') << "bare CR at " << i;
            }
        }
        EXPECT_TRUE(sql.startsWith("BEGIN TRANSACTION;\r\n"));
        EXPECT_TRUE(sql.endsWith("COMMIT;\r\n"));
    }
}

TEST(ResourcesTest, CreationScriptStatementsComeInTheirOrder) {
    // Statement heads in order: the transaction, drop then create for each table (PARAM only
    // if it does not exist), the version row, the commit.
    QList<QByteArray> heads;
    for (QByteArray statement : BuiltInResource("SQL_000").split(';')) {
        statement = statement.simplified();
        if (!statement.isEmpty()) {
            heads.append(
                statement
                    .left(statement.indexOf('(') < 0 ? statement.size() : statement.indexOf('('))
                    .trimmed());
        }
    }
    EXPECT_THAT(
        heads, ElementsAre(
                   "BEGIN TRANSACTION", "DROP TABLE IF EXISTS \"PARAM\"",
                   "CREATE TABLE IF NOT EXISTS \"PARAM\"", "DROP TABLE IF EXISTS \"RELAIS_MODULE\"",
                   "CREATE TABLE \"RELAIS_MODULE\"", "DROP TABLE IF EXISTS \"RELAIS_CANAL\"",
                   "CREATE TABLE \"RELAIS_CANAL\"", "DROP TABLE IF EXISTS \"RELAIS_ACTION\"",
                   "CREATE TABLE \"RELAIS_ACTION\"", "INSERT INTO \"PARAM\"", "COMMIT"));
    // The version row's values are double-quoted tokens, which SQLite takes as text.
    EXPECT_TRUE(BuiltInResource("SQL_000").contains(
        "INSERT INTO \"PARAM\" (\"NAME\", \"VALUE\") VALUES (\"VersionDB\", \"0\");\r\n"));
}
