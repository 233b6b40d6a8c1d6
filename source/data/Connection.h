// SPDX-License-Identifier: MIT
// The connection of the data-access layer: opening a database read-only, the tables schema rowset
// and table recordsets, in the shape of ADO over the Jet provider, on top of the engine in jet/.
#pragma once

#include "data/Recordset.h"

#include <cstdint>
#include <memory>
#include <string>

namespace ado {

class Connection {
public:
    Connection();
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // The provider text: "Microsoft.Jet.OLEDB.4.0;Data Source=<path>;Persist Security Info=False".
    void SetProvider(const std::string& text);
    const std::string& Provider() const;
    // A full connection string: "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=<path>;...".
    void SetConnectionString(const std::string& text);
    const std::string& ConnectionString() const;

    // Opens the database that "Data Source=" names, read-only. An empty connection string uses the
    // ConnectionString property, or else the Provider property. "Jet OLEDB:Database Password=" in the
    // text, or the password argument (which wins), is the password of a protected file; it is used
    // to open the file and kept nowhere. While a file opened with its password stays open, the
    // program's other connections to it (the data control's) share it without one.
    void Open(const std::string& connectionString = {}, const std::string& user = {}, const std::string& password = {},
              long options = -1);
    int State() const;
    void Close();
    // Takes what `other` has open (it is left closed); this connection is closed first.
    void Adopt(Connection& other);

    // adSchemaTables: fields TABLE_CATALOG, TABLE_SCHEMA, TABLE_NAME, TABLE_TYPE (the catalog and
    // schema Null), one row per table, ordered by type and then by name, without regard to case.
    Recordset OpenSchema(int schema);
    // The whole table in stored order, the first row current.
    Recordset OpenTable(const std::string& name);
    // The number of rows the table really holds, from its row index.
    uint32_t RowCount(const std::string& name);

    // The path that was opened.
    const std::string& path() const;
    std::shared_ptr<jet::Database> database() const; // throws ObjectClosed when closed
    // One Table object per table for all recordsets and counts on this file while any of them holds it
    // (names compared as jet::foldName does).
    std::shared_ptr<jet::Table> table(const std::string& name);

private:
    struct Shared;
    std::string provider, connectionString, openedPath;
    std::shared_ptr<Shared> shared;
};

// The parts of a connection text ("key=value;key=value", values optionally in double or single quotes
// with the quote doubled inside). A first part without "=" is the provider name.
struct ConnectionText {
    std::string provider;
    std::string dataSource;
    std::string password;
    bool hasDataSource = false;
};
ConnectionText parseConnectionText(const std::string& text);
// Builds "Microsoft.Jet.OLEDB.4.0;Data Source=<path>;Persist Security Info=False" (withProviderKey
// false, the Provider property's text) or the same with "Provider=" in front. A path that holds a ";",
// a quote or leading or trailing blanks is put in double quotes, so it cannot be read as other keys.
std::string makeConnectionText(const std::string& path, bool withProviderKey);

} // namespace ado
