// SPDX-License-Identifier: MIT
// mkjet: writes a Jet 4 (Access 2000) database from a short text description.
//
// Usage:
//   mkjet DESCRIPTION.txt OUT.mdb     the database the description gives ("-" reads standard input)
//   mkjet --orders N OUT.mdb          the benchmark database: table "Orders" with N generated rows
//   mkjet --tables N OUT.mdb          N tables "T000001".. of two columns and two rows each (see
//                                     jetwriter::addManyTables)
//   mkjet --mixed ...                 any of them with the pages laid out as Access lays out a file
//                                     that grew for a while (mixed tables, pages partly filled); with
//                                     --orders a table "Deliveries" of N/4 rows lies between Orders' pages
//   mkjet --protect KIND ...          any of them protected: KIND jet-password, rc4 (RC4 CryptoAPI,
//                                     40-bit), standard (AES-128) or agile (AES-256, SHA-512); the
//                                     password is the first line of the file MKJET_PASSWORD_FILE names
//
// Description format: one statement a line; blank lines and lines starting with '#' are skipped.
// Names are bare words (letters, digits, '_') or double-quoted strings.
//
//   table NAME                        starts a table; the statements below add to it
//   column NAME KIND                  adds a column to the current table. KIND is one of
//                                       YesNo (also Yes/No, Boolean), Byte, Integer, Long,
//                                       Currency, Single, Double, DateTime (also Date/Time),
//                                       Text(n) (n characters, 1..255; Text alone is Text(50)),
//                                       Memo, OLE, GUID (also ReplicationID), Binary(n),
//                                       Decimal(p,s)
//                                     an optional word "uncompressed" after Text or Memo stores
//                                     that column's text as plain UCS-2
//   row V1, V2, ...                   adds a row, one value per column, in column order
//   rows N generate GENERATOR         adds N generated rows: "orders" (the benchmark columns
//                                     ID, Qty, City, Ordered, Price, Amount, Paid, Note) or
//                                     "numbers" (N, Square, Label); on a table without columns
//                                     the generator also adds its columns
//   query NAME SOURCE ["SQL"]         a saved select query over table SOURCE (catalog type 5)
//   link NAME "DATABASE" FOREIGN      a linked table standing for table FOREIGN of the file
//                                     DATABASE (catalog type 6)
//
// Values:
//   Null                              Null (a Null Yes/No reads as No)
//   true false yes no                 Yes/No
//   123  -5  12.25  1e3               numbers; Currency and Decimal take the digits as written
//   "text"                            text, UTF-8; escapes \" \\ \n \r \t \uXXXX
//   "text" * N                        the text repeated N times (long memos)
//   #2020-01-31#  #1890-05-04 13:45:10#   Date/Time
//   0x0102ff                          bytes (OLE, Binary)
//   bytes N                           N bytes 0, 1, 2 ... 255, 0, 1 ... (long OLE values)
//   {6F9619FF-8B86-D011-B42D-00C04FC964FF}   GUID
//
// Example:
//   table "Order Details"
//   column ID Long
//   column "City name" Text(100)
//   row 1, "Zürich"
//   table Orders
//   rows 1000000 generate orders
#include "support/JetWriter.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

namespace {

using jetwriter::Kind;
using jetwriter::Value;

struct ParseError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class Lexer {
public:
    explicit Lexer(const std::string& s) : s_(s) {}
    void skipSpace()
    {
        while (p_ < s_.size() && (s_[p_] == ' ' || s_[p_] == '\t' || s_[p_] == '\r'))
            ++p_;
    }
    bool atEnd()
    {
        skipSpace();
        return p_ >= s_.size();
    }
    char peek()
    {
        skipSpace();
        return p_ < s_.size() ? s_[p_] : '\0';
    }
    bool accept(char c)
    {
        if (peek() == c) {
            ++p_;
            return true;
        }
        return false;
    }
    void expect(char c)
    {
        if (!accept(c))
            throw ParseError(std::string("expected '") + c + "'");
    }

    std::string word()
    {
        skipSpace();
        std::size_t b = p_;
        while (p_ < s_.size() &&
               (std::isalnum(static_cast<unsigned char>(s_[p_])) || s_[p_] == '_' || s_[p_] == '/' ||
                static_cast<unsigned char>(s_[p_]) >= 0x80))
            ++p_;
        return s_.substr(b, p_ - b);
    }
    std::string quoted()
    {
        expect('"');
        std::string out;
        while (true) {
            if (p_ >= s_.size())
                throw ParseError("unterminated string");
            char c = s_[p_++];
            if (c == '"')
                break;
            if (c != '\\') {
                out.push_back(c);
                continue;
            }
            if (p_ >= s_.size())
                throw ParseError("unterminated string");
            char e = s_[p_++];
            switch (e) {
            case 'n': out.push_back('\n'); break;
            case 'r': out.push_back('\r'); break;
            case 't': out.push_back('\t'); break;
            case '"': out.push_back('"'); break;
            case '\\': out.push_back('\\'); break;
            case 'u': {
                if (p_ + 4 > s_.size())
                    throw ParseError("bad \\u escape");
                unsigned cp = unsigned(std::stoul(s_.substr(p_, 4), nullptr, 16));
                p_ += 4;
                if (cp < 0x80)
                    out.push_back(char(cp));
                else if (cp < 0x800) {
                    out.push_back(char(0xC0 | (cp >> 6)));
                    out.push_back(char(0x80 | (cp & 0x3F)));
                } else {
                    out.push_back(char(0xE0 | (cp >> 12)));
                    out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
                    out.push_back(char(0x80 | (cp & 0x3F)));
                }
                break;
            }
            default: throw ParseError(std::string("unknown escape \\") + e);
            }
        }
        return out;
    }
    std::string name()
    {
        if (peek() == '"')
            return quoted();
        std::string w = word();
        if (w.empty())
            throw ParseError("expected a name");
        return w;
    }
    std::string until(char stop)
    {
        skipSpace();
        std::size_t b = p_;
        while (p_ < s_.size() && s_[p_] != stop)
            ++p_;
        if (p_ >= s_.size())
            throw ParseError(std::string("expected '") + stop + "'");
        std::string r = s_.substr(b, p_ - b);
        ++p_;
        return r;
    }
    std::string number()
    {
        skipSpace();
        std::size_t b = p_;
        if (p_ < s_.size() && (s_[p_] == '-' || s_[p_] == '+'))
            ++p_;
        while (p_ < s_.size() &&
               (std::isdigit(static_cast<unsigned char>(s_[p_])) || s_[p_] == '.' || s_[p_] == 'e' || s_[p_] == 'E' ||
                ((s_[p_] == '-' || s_[p_] == '+') && (s_[p_ - 1] == 'e' || s_[p_ - 1] == 'E'))))
            ++p_;
        return s_.substr(b, p_ - b);
    }

private:
    const std::string& s_;
    std::size_t p_ = 0;
};

std::string lower(std::string s)
{
    for (auto& c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::uint64_t count(const std::string& t)
{
    if (t.empty() || t.find_first_not_of("0123456789") != std::string::npos)
        throw ParseError("expected a count: " + t);
    return std::stoull(t);
}

Value parseValue(Lexer& lx)
{
    char c = lx.peek();
    if (c == '"') {
        std::string s = lx.quoted();
        if (lx.accept('*')) {
            std::uint64_t n = count(lx.number());
            return Value::repeat(s, n);
        }
        return Value(std::move(s));
    }
    if (c == '#') {
        lx.expect('#');
        std::string t = lx.until('#');
        int y, mo, d, h = 0, mi = 0, s = 0;
        char sep = 0;
        int n = std::sscanf(t.c_str(), "%d-%d-%d%c%d:%d:%d", &y, &mo, &d, &sep, &h, &mi, &s);
        if (n < 3 || (n > 3 && n < 6))
            throw ParseError("bad date #" + t + "#");
        return Value::date(y, mo, d, h, mi, s);
    }
    if (c == '{') {
        lx.expect('{');
        // Put together in place: GCC 12 at -O3 takes "{" + std::string&& for overlapping copies.
        std::string guid = lx.until('}');
        guid.insert(guid.begin(), '{');
        guid.push_back('}');
        return Value(guid);
    }
    if (c == '-' || c == '+' || std::isdigit(static_cast<unsigned char>(c))) {
        std::string t = lx.number();
        if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X'))
            throw ParseError("bad number");
        if (t == "0" && (lx.peek() == 'x' || lx.peek() == 'X')) {
            std::string hex = lx.word().substr(1);
            if (hex.size() % 2)
                throw ParseError("odd number of hex digits");
            std::string raw;
            for (std::size_t k = 0; k < hex.size(); k += 2)
                raw.push_back(char(std::stoi(hex.substr(k, 2), nullptr, 16)));
            return Value::bytes(raw);
        }
        if (t.empty() || t == "-" || t == "+")
            throw ParseError("bad number");
        Value v;
        if (t.find_first_of(".eE") == std::string::npos) {
            v = Value(std::stoll(t));
        } else {
            v = Value(std::stod(t));
        }
        v.s = t;
        return v;
    }
    std::string w = lower(lx.word());
    if (w == "null")
        return Value();
    if (w == "true" || w == "yes")
        return Value(true);
    if (w == "false" || w == "no")
        return Value(false);
    if (w == "bytes") {
        std::uint64_t n = count(lx.number());
        std::string raw(n, '\0');
        for (std::uint64_t k = 0; k < n; ++k)
            raw[k] = char(k & 0xFF);
        return Value::bytes(raw);
    }
    throw ParseError("cannot read a value at \"" + w + "\"");
}

jetwriter::Column parseColumn(Lexer& lx)
{
    jetwriter::Column c;
    c.name = lx.name();
    std::string k = lower(lx.word());
    auto size = [&](int& out) {
        lx.expect('(');
        out = int(count(lx.number()));
        lx.expect(')');
    };
    if (k == "yesno" || k == "yes/no" || k == "boolean" || k == "bool")
        c.kind = Kind::YesNo;
    else if (k == "byte")
        c.kind = Kind::Byte;
    else if (k == "integer" || k == "int")
        c.kind = Kind::Integer;
    else if (k == "long")
        c.kind = Kind::Long;
    else if (k == "currency" || k == "money")
        c.kind = Kind::Currency;
    else if (k == "single" || k == "float")
        c.kind = Kind::Single;
    else if (k == "double")
        c.kind = Kind::Double;
    else if (k == "datetime" || k == "date/time" || k == "date")
        c.kind = Kind::DateTime;
    else if (k == "memo")
        c.kind = Kind::Memo;
    else if (k == "ole")
        c.kind = Kind::Ole;
    else if (k == "guid" || k == "replicationid")
        c.kind = Kind::Guid;
    else if (k == "text") {
        c.kind = Kind::Text;
        if (lx.peek() == '(')
            size(c.length);
    } else if (k == "binary") {
        c.kind = Kind::Binary;
        if (lx.peek() == '(')
            size(c.length);
    } else if (k == "decimal" || k == "numeric") {
        c.kind = Kind::Decimal;
        if (lx.accept('(')) {
            c.precision = int(count(lx.number()));
            c.scale = lx.accept(',') ? int(count(lx.number())) : 0;
            lx.expect(')');
        }
    } else
        throw ParseError("unknown column kind \"" + k + "\"");
    if (!lx.atEnd()) {
        std::string opt = lower(lx.word());
        if (opt == "uncompressed" && (c.kind == Kind::Text || c.kind == Kind::Memo))
            c.compressed = false;
        else
            throw ParseError("unexpected \"" + opt + "\" after the column kind");
    }
    return c;
}

void parse(std::istream& in, const std::string& file, jetwriter::Database& db)
{
    std::string line;
    int n = 0;
    jetwriter::Table* table = nullptr;
    while (std::getline(in, line)) {
        ++n;
        try {
            Lexer lx(line);
            if (lx.atEnd() || lx.peek() == '#')
                continue;
            std::string kw = lower(lx.word());
            auto needTable = [&] {
                if (!table)
                    throw ParseError(kw + " before any table");
            };
            if (kw == "table") {
                table = &db.table(lx.name());
            } else if (kw == "column") {
                needTable();
                table->column(parseColumn(lx));
            } else if (kw == "row") {
                needTable();
                jetwriter::Row r;
                if (!lx.atEnd()) {
                    do
                        r.push_back(parseValue(lx));
                    while (lx.accept(','));
                }
                if (!lx.atEnd())
                    throw ParseError("unexpected text after the values");
                if (r.size() != table->columns().size())
                    throw ParseError(std::to_string(r.size()) + " values for " +
                                     std::to_string(table->columns().size()) + " columns");
                table->row(std::move(r));
                continue;
            } else if (kw == "rows") {
                needTable();
                std::uint64_t k = count(lx.number());
                if (lower(lx.word()) != "generate")
                    throw ParseError("expected: rows N generate GENERATOR");
                std::string g = lower(lx.word());
                if (!jetwriter::addGenerated(*table, g, k))
                    throw ParseError("unknown generator \"" + g + "\"");
            } else if (kw == "query") {
                std::string name = lx.name();
                std::string source = lx.name();
                std::string sql = lx.atEnd() ? "SELECT * FROM [" + source + "]" : lx.quoted();
                db.query(name, sql, source);
            } else if (kw == "link") {
                std::string name = lx.name();
                std::string database = lx.name();
                std::string foreign = lx.name();
                db.link(name, database, foreign);
            } else {
                throw ParseError("unknown statement \"" + kw + "\"");
            }
            if (!lx.atEnd())
                throw ParseError("unexpected text at the end of the line");
        } catch (const ParseError& e) {
            throw std::runtime_error(file + ":" + std::to_string(n) + ": " + e.what());
        } catch (const std::invalid_argument& e) {
            throw std::runtime_error(file + ":" + std::to_string(n) + ": " + e.what());
        } catch (const std::out_of_range& e) {
            throw std::runtime_error(file + ":" + std::to_string(n) + ": number out of range");
        }
    }
}

int usage()
{
    std::cerr << "usage: mkjet [--protect KIND] [--mixed] DESCRIPTION.txt OUT.mdb\n"
                 "       mkjet [--protect KIND] [--mixed] --orders N OUT.mdb\n"
                 "       mkjet [--protect KIND] [--mixed] --tables N OUT.mdb\n"
                 "       KIND: jet-password, rc4, standard, agile; the password is the first line of\n"
                 "       the file MKJET_PASSWORD_FILE names\n";
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    try {
        jetwriter::Database db;
        std::string out;
        // --protect KIND: the password comes from a file, never from the command line
        if (argc > 2 && std::string(argv[1]) == "--protect") {
            using Kind = jetwriter::Database::Protection::Kind;
            const std::string kind = argv[2];
            db.protection.kind = kind == "jet-password" ? Kind::JetPassword
                : kind == "rc4"                         ? Kind::Rc4CryptoApi
                : kind == "standard"                    ? Kind::Standard
                : kind == "agile"                       ? Kind::Agile
                                                        : Kind::None;
            if (db.protection.kind == Kind::None)
                return usage();
            const char* file = std::getenv("MKJET_PASSWORD_FILE");
            std::ifstream pf(file ? file : "");
            if (!file || !pf || !std::getline(pf, db.protection.password)) {
                std::cerr << "mkjet: --protect reads the password from the file MKJET_PASSWORD_FILE names\n";
                return 1;
            }
            if (!db.protection.password.empty() && db.protection.password.back() == '\r')
                db.protection.password.pop_back();
            argc -= 2;
            argv += 2;
        }
        // --mixed first: the pages laid out as another writer lays them out
        if (argc > 1 && std::string(argv[1]) == "--mixed") {
            db.pages = jetwriter::Database::Pages::Mixed;
            --argc;
            ++argv;
        }
        if (argc == 4 && std::string(argv[1]) == "--orders") {
            const std::uint64_t n = count(argv[2]);
            jetwriter::addOrders(db, n);
            if (db.pages == jetwriter::Database::Pages::Mixed) // a second table, its pages between those of Orders
                jetwriter::addGenerated(db.table("Deliveries"), "numbers", n / 4);
            out = argv[3];
        } else if (argc == 4 && std::string(argv[1]) == "--tables") {
            jetwriter::addManyTables(db, count(argv[2]));
            out = argv[3];
        } else if (argc == 3 && argv[1][0] != '-') {
            std::string in = argv[1];
            out = argv[2];
            std::ifstream f(in);
            if (!f) {
                std::cerr << "mkjet: cannot read " << in << "\n";
                return 1;
            }
            parse(f, in, db);
        } else if (argc == 3 && std::string(argv[1]) == "-") {
            out = argv[2];
            parse(std::cin, "<stdin>", db);
        } else {
            return usage();
        }
        db.write(out);
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "mkjet: " << e.what() << "\n";
        return 1;
    }
}
