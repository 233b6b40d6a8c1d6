// SPDX-License-Identifier: MIT
// The connection of the data-access layer: opening a database read-only, the tables schema rowset
// and table recordsets, in the shape of ADO over the Jet provider, on top of the engine in jet/.
#pragma once

#include "data/Recordset.h"

#include "jet/Links.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ado {

// Asks for the database password of `file`, a protected file that a linked table leads to;
// nullopt when none is given.
using PasswordPrompt = std::function<std::optional<std::string>(const std::string& file)>;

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
    // "Jet OLEDB:Code Page=N" reads the text of a Jet 3 file in Windows code page N (see
    // jet::Database::open).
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

    // The linked tables of the file, in catalog order (read once).
    const std::vector<jet::LinkedTable>& Links();
    // The prompt for the password of a protected file a linked table leads to, when the password
    // the link keeps does not open it: this connection's, else the program's default. Without
    // one such a link fails. A password given is kept while the database is open, for every
    // connection to it.
    void SetPasswordPrompt(PasswordPrompt prompt);
    static void SetDefaultPasswordPrompt(PasswordPrompt prompt);

    // The path that was opened.
    const std::string& path() const;
    std::shared_ptr<jet::Database> database() const; // throws ObjectClosed when closed
    // One Table object per table for all recordsets and counts on this file while any of them holds it
    // (names compared as jet::foldName does). A linked table is the table it leads to, read from
    // its own file (the link followed as data/Links.h finds it, link after link); a link to a file
    // that is not found, to an ODBC source or round a ring fails with a message that says so.
    std::shared_ptr<jet::Table> table(const std::string& name);

    struct Shared;

private:
    std::string provider, connectionString, openedPath;
    std::shared_ptr<Shared> shared;
    PasswordPrompt prompt;
};

// The parts of a connection text ("key=value;key=value", values optionally in double or single quotes
// with the quote doubled inside). A first part without "=" is the provider name.
struct ConnectionText {
    std::string provider;
    std::string dataSource;
    std::string password;
    int codePage = 0; // "Jet OLEDB:Code Page"; 0 when absent
    bool hasDataSource = false;
};
ConnectionText parseConnectionText(const std::string& text);
// Builds "Microsoft.Jet.OLEDB.4.0;Data Source=<path>;Persist Security Info=False" (withProviderKey
// false, the Provider property's text) or the same with "Provider=" in front; a codePage other
// than 0 adds ";Jet OLEDB:Code Page=<codePage>". A path that holds a ";", a quote or leading or
// trailing blanks is put in double quotes, so it cannot be read as other keys.
std::string makeConnectionText(const std::string& path, bool withProviderKey, int codePage = 0);

} // namespace ado
