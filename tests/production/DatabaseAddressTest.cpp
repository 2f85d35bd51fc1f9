// What --database names: a SQLite file, or a PostgreSQL server by its URI as psql takes it.
#include "production/DatabaseAddress.h"

#include <QDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using testing::HasSubstr;

namespace {

TEST(DatabaseAddressTest, AUriNamesTheServerAFileNamesSqlite)
{
    struct Case {
        std::string given;
        // host|port|user|password|database|options, or the SQLite file
        std::string parsed;
        std::string shown;  // Display(): never the password
    };
    const std::string here = QDir::currentPath().toStdString();
    for (const Case& c : std::vector<Case>{
             {"postgresql://quorvex@/line?host=/run/postgresql", "/run/postgresql|-1|quorvex||line|",
              "postgresql://quorvex@/line?host=/run/postgresql"},
             {"postgres://ops:s%40cret@db.factory:5433/line?sslmode=require", "db.factory|5433|ops|s@cret|line|sslmode=require",
              "postgresql://ops@db.factory:5433/line"},
             {"postgresql://u@/line?host=%2Ftmp%2Fpg&port=5499", "/tmp/pg|5499|u||line|",
              "postgresql://u@:5499/line?host=/tmp/pg"},
             {"postgresql:///line", "|-1|||line|", "postgresql:///line"},
             {"records/line.sqlite", here + "/records/line.sqlite", here + "/records/line.sqlite"},
         }) {
        std::string error;
        const auto address = ParseDatabaseAddress(c.given, error);
        ASSERT_TRUE(address) << c.given << ": " << error;
        const std::string parsed =
            address->kind == DatabaseAddress::Kind::Sqlite
                ? address->file.toStdString()
                : (address->host + "|" + QString::number(address->port) + "|" + address->user + "|" + address->password
                   + "|" + address->database + "|" + address->options)
                      .toStdString();
        EXPECT_EQ(parsed, c.parsed) << c.given;
        EXPECT_EQ(address->Display().toStdString(), c.shown);
    }
}

TEST(DatabaseAddressTest, WhatIsNoAddressIsRefusedSayingWhy)
{
    for (const auto& [given, why] : std::vector<std::pair<std::string, std::string>>{
             {"", "--database needs a file or a postgresql:// URI"},
             {"postgresql://u@/line/extra", "names one database"},
             {"postgresql://u@[::1/line", "not a connection URI"},
         }) {
        std::string error;
        EXPECT_FALSE(ParseDatabaseAddress(given, error)) << given;
        EXPECT_THAT(error, HasSubstr(why)) << given;
    }
}

}  // namespace
