// SPDX-License-Identifier: MIT
#include "data/Connection.h"
#include "data/Links.h"
#include "data/Names.h"

#include "jet/ColumnKinds.h"
#include "jet/Queries.h"

#include <QCollator>
#include <QLocale>
#include <QString>

#include <algorithm>
#include <filesystem>
#include <map>
#include <mutex>
#include <sys/stat.h>

namespace ado {

namespace {

[[noreturn]] void raise(int32_t n, const std::string& d) { throw Error(n, d); }

std::string lowerAscii(std::string_view s) { return jet::foldName(s); }

QString qs(const std::string& s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

// A message to quote inside another one: without its closing full stop.
std::string withoutStop(std::string s)
{
    if (!s.empty() && s.back() == '.')
        s.pop_back();
    return s;
}

jet::Value textValue(std::string_view s)
{
    jet::Value v;
    v.kind = jet::Value::Kind::Text;
    v.bytes = s;
    return v;
}

// ---- engine rows -------------------------------------------------------------------------------

class TableAccess : public RowAccess {
public:
    explicit TableAccess(std::shared_ptr<jet::Table> t) : reader(std::move(t)) {}
    void read(uint32_t row, std::vector<jet::Value>& out) override { reader.read(row, out); }
    void read(uint32_t row, size_t column, jet::Value& out) override { reader.read(row, column, out); }

private:
    jet::RowReader reader;
};

class TableRows : public RowSource {
public:
    explicit TableRows(std::shared_ptr<jet::Table> t) : tbl(std::move(t))
    {
        for (const jet::Column& c : tbl->columns()) {
            FieldInfo f;
            f.name = c.name;
            f.column = c.type;
            f.type = adoType(c.type);
            f.size = c.size;
            f.precision = c.precision;
            f.scale = c.scale;
            cols.push_back(std::move(f));
        }
    }
    const std::vector<FieldInfo>& fields() const override { return cols; }
    uint32_t rowCount() override { return tbl->rowCount(); }
    uint32_t rowsFound(bool& complete) override { return tbl->rowsFound(&complete); }
    uint32_t waitRows(uint32_t rows) override { return tbl->waitRows(rows); }
    std::unique_ptr<RowAccess> newAccess() override { return std::make_unique<TableAccess>(tbl); }
    std::shared_ptr<jet::Table> table() const override { return tbl; }

private:
    std::shared_ptr<jet::Table> tbl;
    std::vector<FieldInfo> cols;
};

} // namespace

// ---- connection texts --------------------------------------------------------------------------

ConnectionText parseConnectionText(const std::string& text)
{
    ConnectionText ct;
    const std::string_view s(text);
    size_t i = 0;
    bool first = true;
    while (i < s.size()) {
        while (i < s.size() && (s[i] == ';' || s[i] == ' ' || s[i] == '\t'))
            ++i;
        if (i >= s.size())
            break;
        size_t k = i;
        while (k < s.size() && s[k] != '=' && s[k] != ';')
            ++k;
        const std::string key = lowerAscii(trimmedCopy(s.substr(i, k - i)));
        if (k >= s.size() || s[k] == ';') {
            if (first)
                ct.provider = trimmedCopy(s.substr(i, k - i));
            first = false;
            i = k;
            continue;
        }
        first = false;
        i = k + 1;
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t'))
            ++i;
        std::string value;
        if (i < s.size() && (s[i] == '"' || s[i] == '\'')) {
            const char q = s[i++];
            while (i < s.size()) {
                if (s[i] == q) {
                    if (i + 1 < s.size() && s[i + 1] == q) {
                        value.push_back(q);
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                value.push_back(s[i++]);
            }
            while (i < s.size() && s[i] != ';')
                ++i;
        } else {
            size_t e = i;
            while (e < s.size() && s[e] != ';')
                ++e;
            value = trimmedCopy(s.substr(i, e - i));
            i = e;
        }
        if (key == "provider")
            ct.provider = value;
        else if (key == "data source") {
            ct.dataSource = value;
            ct.hasDataSource = true;
        } else if (key == "jet oledb:database password") {
            ct.password = value;
        } else if (key == "jet oledb:code page") {
            ct.codePage = 0;
            for (char c : value)
                ct.codePage = c >= '0' && c <= '9' && ct.codePage < 100000 ? ct.codePage * 10 + (c - '0') : -1;
            if (value.empty())
                ct.codePage = -1;
        }
    }
    return ct;
}

std::string makeConnectionText(const std::string& path, bool withProviderKey, int codePage)
{
    std::string out =
        withProviderKey ? "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" : "Microsoft.Jet.OLEDB.4.0;Data Source=";
    // Quoted when the text around it would change it: a separator, a quote, or blanks at either end,
    // which an unquoted value loses.
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    const bool quote = path.find_first_of(";\"'") != std::string::npos ||
        (!path.empty() && (blank(path.front()) || blank(path.back())));
    if (quote) {
        out.push_back('"');
        for (char c : path) {
            if (c == '"')
                out.push_back('"');
            out.push_back(c);
        }
        out.push_back('"');
    } else {
        out += path;
    }
    out += ";Persist Security Info=False";
    if (codePage != 0)
        out += ";Jet OLEDB:Code Page=" + std::to_string(codePage);
    return out;
}

// ---- connection --------------------------------------------------------------------------------

// One engine database per file, shared by every connection to it; the database gives one Table
// per table while it is in use, so the count query, the data control's recordset and every clone
// use one row index.
struct Connection::Shared {
    std::shared_ptr<jet::Database> db;
    int codePage = 0;
    std::mutex linkMutex;
    bool linksRead = false;
    std::vector<jet::LinkedTable> links;
    // The protected files links lead to, by their path, kept open once their password opened
    // them, so that the next read of the link needs it no more (the password itself is kept
    // nowhere).
    std::map<std::string, std::shared_ptr<Shared>> unlockedTargets;
};

namespace {
std::mutex registryMutex;
std::map<std::string, std::weak_ptr<void>>& registry()
{
    static std::map<std::string, std::weak_ptr<void>> r;
    return r;
}
PasswordPrompt& defaultPrompt()
{
    static PasswordPrompt p;
    return p;
}

// The database of the file at path, shared with every connection to the same file. The file is
// shared while it is the same file: same path, device, inode, size and modification time, read in
// the same code page. A file replaced or rewritten since gets a database object of its own, so
// reopening it shows what it holds now even while rows of the old one are still on screen. A file
// opened with a password is shared with the connections of this program that open it after (the
// data control's, which passes none) while it stays open; a password given is always checked
// against the file.
std::shared_ptr<Connection::Shared> sharedDatabase(const std::string& path, const std::string& password, int codePage)
{
    std::string key;
    std::error_code ec;
    const auto canon = std::filesystem::canonical(std::filesystem::path(path), ec);
    struct stat st;
    if (!ec && ::stat(canon.c_str(), &st) == 0) {
        key = canon.string() + '\0' + std::to_string(codePage) + '\0' + std::to_string(st.st_dev) + ':' +
            std::to_string(st.st_ino) + ':' + std::to_string(st.st_size) + ':' + std::to_string(st.st_mtim.tv_sec) +
            '.' + std::to_string(st.st_mtim.tv_nsec);
    }
    std::shared_ptr<Connection::Shared> sh;
    if (!key.empty() && password.empty()) {
        std::lock_guard<std::mutex> lock(registryMutex);
        auto it = registry().find(key);
        if (it != registry().end())
            sh = std::static_pointer_cast<Connection::Shared>(it->second.lock());
    }
    if (sh)
        return sh;
    auto db = jet::Database::open(path, password, codePage);
    sh = std::make_shared<Connection::Shared>();
    sh->db = std::move(db);
    sh->codePage = codePage;
    if (!key.empty()) {
        std::lock_guard<std::mutex> lock(registryMutex);
        auto& slot = registry()[key];
        if (auto existing = std::static_pointer_cast<Connection::Shared>(slot.lock()))
            sh = existing;
        else
            slot = sh;
        for (auto it = registry().begin(); it != registry().end();)
            it = it->second.expired() ? registry().erase(it) : std::next(it);
    }
    return sh;
}

const std::vector<jet::LinkedTable>& linksOf(Connection::Shared& sh)
{
    std::lock_guard<std::mutex> lock(sh.linkMutex);
    if (!sh.linksRead) {
        sh.links = jet::readLinks(*sh.db);
        sh.linksRead = true;
    }
    return sh.links;
}

// The tables a link has led through so far: each file (by device and inode) and table once.
struct LinkStep {
    uint64_t device, inode;
    std::string table; // folded
    std::string name;  // as the link names it
    std::string shown; // "'Table1' in /home/ann/a.mdb"
};
constexpr size_t kMostLinks = 32;

std::shared_ptr<jet::Table> openTable(const std::shared_ptr<Connection::Shared>& sh, const std::string& name,
                                      std::vector<LinkStep>& chain, const PasswordPrompt& prompt);

// The table a link leads to, from its own file. The table returned keeps that file's database.
std::shared_ptr<jet::Table> followLink(const std::shared_ptr<Connection::Shared>& sh, const jet::LinkedTable& link,
                                       std::vector<LinkStep>& chain, const PasswordPrompt& prompt)
{
    // Messages name the table asked for, however many links lie between.
    const std::string asked = chain.empty() ? link.name : chain.front().name;
    const std::string lead = "The table '" + asked + "' ";
    if (link.odbc)
        raise(err::Fail,
              lead + "is linked to an ODBC data source (" + jet::maskPasswords(link.connect) +
                  "), which this reader cannot read.");
    LinkStep step{sh->db->device(), sh->db->inode(), jet::foldName(link.name), link.name,
                  "'" + link.name + "' in " + sh->db->path()};
    for (const LinkStep& s : chain)
        if (s.device == step.device && s.inode == step.inode && s.table == step.table) {
            std::string ring;
            for (const LinkStep& t : chain)
                ring += t.shown + ", ";
            raise(err::Fail, lead + "is linked round a ring: " + ring + "back to " + step.shown + ".");
        }
    if (chain.size() >= kMostLinks)
        raise(err::Fail, lead + "leads through more than " + std::to_string(kMostLinks) + " links.");
    chain.push_back(step);

    const LinkedFile file = findLinkedFile(link.database, sh->db->path());
    if (file.path.empty())
        raise(err::Fail, linkNotFound(asked, link.database, file));
    std::shared_ptr<Connection::Shared> target;
    const std::string where = lead + "is linked to " + file.path;
    {
        std::lock_guard<std::mutex> lock(sh->linkMutex);
        if (auto open = sh->unlockedTargets.find(file.path); open != sh->unlockedTargets.end())
            target = open->second;
    }
    try {
        // The password the link keeps (";PWD=..."), else the prompt's, as often as it is wrong, up
        // to three times.
        std::string password = jet::connectPassword(link.connect);
        const PasswordPrompt& ask = prompt ? prompt : defaultPrompt();
        for (int asked = 0; !target;) {
            try {
                target = sharedDatabase(file.path, password, sh->codePage);
            } catch (const Error& e) {
                jet::wipe(password);
                if (e.number != err::BadPassword || !ask || asked == 3)
                    throw;
                std::optional<std::string> given = ask(file.path);
                ++asked;
                if (!given)
                    throw;
                password = std::move(*given);
                jet::wipe(*given);
                continue;
            }
            if (!password.empty()) {
                std::lock_guard<std::mutex> lock(sh->linkMutex);
                sh->unlockedTargets[file.path] = target;
            }
            jet::wipe(password);
        }
    } catch (const Error& e) {
        if (e.number == err::BadPassword)
            raise(err::BadPassword,
                  where + ", which is protected by a password that was not given (" + withoutStop(e.what()) + ").");
        raise(e.number, where + ", which cannot be read: " + e.what());
    }
    std::shared_ptr<jet::Table> t;
    try {
        t = openTable(target, link.foreignName, chain, prompt);
    } catch (const Error& e) {
        if (e.number != err::NoSuchTable || e.what() != jet::err::noSuchTable(link.foreignName))
            throw;
        raise(err::NoSuchTable, where + ", which has no table '" + link.foreignName + "'.");
    }
    // Whoever holds the table holds its file's database, and the files its links unlocked.
    struct Holder {
        std::shared_ptr<Connection::Shared> target;
        std::shared_ptr<jet::Table> table;
    };
    auto holder = std::make_shared<Holder>(Holder{std::move(target), std::move(t)});
    jet::Table* raw = holder->table.get();
    return std::shared_ptr<jet::Table>(std::move(holder), raw);
}

std::shared_ptr<jet::Table> openTable(const std::shared_ptr<Connection::Shared>& sh, const std::string& name,
                                      std::vector<LinkStep>& chain, const PasswordPrompt& prompt)
{
    try {
        return sh->db->table(name);
    } catch (const Error& e) {
        if (e.number != err::NoSuchTable)
            throw;
        for (const jet::LinkedTable& link : linksOf(*sh))
            if (jet::foldName(link.name) == jet::foldName(name))
                return followLink(sh, link, chain, prompt);
        throw;
    }
}

} // namespace

Connection::Connection() = default;
Connection::~Connection() = default;

void Connection::SetProvider(const std::string& text) { provider = text; }
const std::string& Connection::Provider() const { return provider; }
void Connection::SetConnectionString(const std::string& text) { connectionString = text; }
const std::string& Connection::ConnectionString() const { return connectionString; }
void Connection::SetPasswordPrompt(PasswordPrompt p) { prompt = std::move(p); }
void Connection::SetDefaultPasswordPrompt(PasswordPrompt p) { defaultPrompt() = std::move(p); }

void Connection::Open(const std::string& cs, const std::string&, const std::string& password, long)
{
    if (shared)
        raise(err::ObjectOpen, err::objectOpen());
    const std::string& text = !cs.empty() ? cs : (!connectionString.empty() ? connectionString : provider);
    ConnectionText ct = parseConnectionText(text);
    // The password: the argument, or else the text's; the connection keeps neither.
    struct Wiped {
        std::string& s;
        ~Wiped() { jet::wipe(s); }
    } wiped{ct.password};
    const std::string& secret = !password.empty() ? password : ct.password;
    if (!ct.provider.empty()) {
        const std::string p = lowerAscii(ct.provider);
        if (p.rfind("microsoft.jet.oledb", 0) != 0 && p.rfind("microsoft.ace.oledb", 0) != 0)
            raise(err::ProviderNotFound, err::providerNotFound());
    }
    if (!ct.hasDataSource || ct.dataSource.empty())
        raise(err::Fail, jet::err::fileNotFound(ct.dataSource));
    if (ct.codePage < 0)
        raise(err::BadArgument, jet::err::unknownCodePage(ct.codePage));
    shared = sharedDatabase(ct.dataSource, secret, ct.codePage);
    openedPath = ct.dataSource;
}

int Connection::State() const { return shared ? adStateOpen : adStateClosed; }

void Connection::Adopt(Connection& other)
{
    shared = std::move(other.shared);
    other.shared.reset();
    provider = other.provider;
    connectionString = other.connectionString;
    openedPath = other.openedPath;
}

void Connection::Close()
{
    if (!shared)
        raise(err::ObjectClosed, err::objectClosed());
    shared.reset();
}

const std::string& Connection::path() const { return openedPath; }

std::shared_ptr<jet::Database> Connection::database() const
{
    if (!shared)
        raise(err::ObjectClosed, err::objectClosed());
    return shared->db;
}

std::shared_ptr<jet::Table> Connection::table(const std::string& name)
{
    if (!shared)
        raise(err::ObjectClosed, err::objectClosed());
    std::vector<LinkStep> chain;
    return openTable(shared, name, chain, prompt);
}

const std::vector<jet::LinkedTable>& Connection::Links()
{
    if (!shared)
        raise(err::ObjectClosed, err::objectClosed());
    return linksOf(*shared);
}

Recordset Connection::OpenSchema(int schema)
{
    if (!shared)
        raise(err::ObjectClosed, err::objectClosed());
    if (schema != adSchemaTables)
        raise(err::NotSupported, err::notSupported());
    // By type, then by name in the provider's sort order: letters with accents beside the plain
    // ones (Äpfel by apfel2, not after Zebra), case and accents only breaking ties of the letters,
    // and the exact text last, so the order is total. The collation is fixed, not the user's.
    struct Entry {
        const jet::CatalogEntry* e;
        QCollatorSortKey key;
    };
    QCollator collator{QLocale(QLocale::English, QLocale::UnitedStates)};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    collator.setNumericMode(false);
    collator.setIgnorePunctuation(false);
    std::vector<Entry> sorted;
    for (const jet::CatalogEntry& e : shared->db->catalog())
        if (!e.type.empty() && !e.name.empty())
            sorted.push_back({&e, collator.sortKey(qs(e.name))});
    std::stable_sort(sorted.begin(), sorted.end(), [](const Entry& a, const Entry& b) {
        if (!equalNoCase(a.e->type, b.e->type))
            return lessNoCase(a.e->type, b.e->type);
        if (const int c = a.key.compare(b.key); c != 0)
            return c < 0;
        return a.e->name < b.e->name;
    });
    std::vector<jet::CatalogEntry> entries;
    entries.reserve(sorted.size());
    for (const Entry& s : sorted)
        entries.push_back(*s.e);
    std::vector<FieldInfo> f(4);
    const char* names[] = {"TABLE_CATALOG", "TABLE_SCHEMA", "TABLE_NAME", "TABLE_TYPE"};
    for (int i = 0; i < 4; ++i) {
        f[size_t(i)].name = names[i];
        f[size_t(i)].type = type::VarWChar;
        f[size_t(i)].column = jet::ColumnType::Text;
    }
    auto rows = std::make_shared<MemoryRows>(std::move(f));
    for (const jet::CatalogEntry& e : entries)
        rows->addRow({jet::Value{}, jet::Value{}, textValue(e.name), textValue(e.type)});
    Recordset rs = Recordset::fromSource(std::move(rows));
    rs.SetActiveConnection(this);
    return rs;
}

Recordset Connection::OpenTable(const std::string& name)
{
    Recordset rs = Recordset::fromSource(std::make_shared<TableRows>(table(name)));
    rs.SetActiveConnection(this);
    return rs;
}

uint32_t Connection::RowCount(const std::string& name) { return table(name)->rowCount(); }

} // namespace ado
