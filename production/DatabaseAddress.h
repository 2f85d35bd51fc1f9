#pragma once

#include <QString>

#include <chrono>
#include <optional>
#include <string>

// Where the pools and the records live: a SQLite file of one station, or a
// PostgreSQL server that several stations share.
struct DatabaseAddress {
    enum class Kind { Sqlite, Postgres };
    Kind kind = Kind::Sqlite;

    // SQLite: the file's absolute path.
    QString file;

    // PostgreSQL, from a connection URI as psql takes it:
    // postgresql://USER[:PASSWORD]@HOST[:PORT]/DATABASE[?host=SOCKET_FOLDER&...].
    QString host;      // a host name, or the folder of the server's Unix socket
    int port = -1;     // -1: libpq's default
    QString user;      // empty: libpq's default (the login name)
    QString password;  // empty: none, or ~/.pgpass
    QString database;  // empty: libpq's default (the user's name)
    QString options;   // the URI's other query items, as libpq's key=value;...

    // How long a SQLite statement waits for another station's lock before it fails.
    std::chrono::milliseconds busyTimeout{10000};
    // Whether the SQLite file's folder is made when missing: only for the default file.
    bool makeFolder = false;

    // How the address is shown: the file, or the URI without its password.
    QString Display() const;
};

// What --database gives: a postgresql:// (or postgres://) URI, else the path
// of a SQLite file (relative to the current folder). Nothing, with `error`
// set, for a URI that cannot be read.
std::optional<DatabaseAddress> ParseDatabaseAddress(const std::string& text, std::string& error);

// The station's own database without --database: production.sqlite in
// Orvane/Quorvex under the user's data folder (QStandardPaths'
// GenericDataLocation: ~/.local/share on Linux, %LOCALAPPDATA% on Windows).
DatabaseAddress DefaultDatabaseAddress();

// Where a record the database could not take is written: beside the SQLite
// file, or for PostgreSQL in the current folder.
QString UnrecordedFolder(const DatabaseAddress& address);
