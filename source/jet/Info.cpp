// SPDX-License-Identifier: MIT
// What the file tells of itself: its format, from the version code of the database definition page
// and, for Jet 4, the version of Access that made it (the "AccessVersion" property of the database
// object MSysDb); its code page, sort order, encryption, password and when the database was made.
#include "jet/Internal.h"
#include "jet/PageCipher.h"

#include <cmath>
#include <optional>

namespace jet {

namespace {

// Access's dates run from the year 100 to 9999.
bool plausibleDate(double d) { return std::isfinite(d) && d != 0 && d >= -657434.0 && d < 2958466.0; }

// What the catalog row of the database object MSysDb tells: when the database was made (its
// DateCreate, kept through compacting and conversion) and its property "AccessVersion" ("08.50"
// Access 2000, "09.50" Access 2002-2003). Empty where it cannot be read.
struct DatabaseObject {
    std::string accessVersion;
    std::optional<double> created;
};

DatabaseObject databaseObject(const FileImpl& f, const std::shared_ptr<Table>& catalog)
{
    DatabaseObject out;
    if (!catalog)
        return out;
    int nameColumn = -1, propColumn = -1, dateColumn = -1;
    const auto& cols = catalog->columns();
    for (size_t i = 0; i < cols.size(); ++i) {
        if (equalCi(cols[i].name, "Name"))
            nameColumn = int(i);
        else if (equalCi(cols[i].name, "LvProp"))
            propColumn = int(i);
        else if (equalCi(cols[i].name, "DateCreate"))
            dateColumn = int(i);
    }
    if (nameColumn < 0)
        return out;
    try {
        RowReader reader(catalog);
        Value v;
        for (uint32_t r = 0, n = catalog->rowCount(); r < n; ++r) {
            reader.read(r, size_t(nameColumn), v);
            if (v.kind != Value::Kind::Text || !equalCi(v.bytes, "MSysDb"))
                continue;
            if (dateColumn >= 0) {
                reader.read(r, size_t(dateColumn), v);
                if (v.kind == Value::Kind::Date && plausibleDate(v.d))
                    out.created = v.d;
            }
            if (propColumn >= 0) {
                reader.read(r, size_t(propColumn), v);
                if (v.kind == Value::Kind::Binary) {
                    std::string problem;
                    const std::string blob(v.bytes);
                    for (const PropertyMap& m :
                         parseProperties(reinterpret_cast<const uint8_t*>(blob.data()), blob.size(), f, problem))
                        if (const Property* p = m.find("AccessVersion"); p && p->type == uint8_t(ColumnType::Text))
                            out.accessVersion = p->value;
                }
            }
            break;
        }
    } catch (const Error&) {
        f.checkChanged();
    }
    return out;
}

} // namespace

Database::Protection protectionOf(const FileImpl& f)
{
    Database::Protection p;
    if (!f.officeDescription.empty()) {
        const OfficeEncryption e = describeOffice(f.officeDescription);
        p.name = e.name.empty() ? "Office encryption of a kind this reader cannot read (" + e.problem + ")" : e.name;
        p.unreadable = e.problem;
        p.needsPassword = true;
        return p;
    }
    if (f.databaseKey != 0)
        p.name = "Jet database key (RC4)";
    if (f.hasPassword) {
        p.name += p.name.empty() ? "database password" : "; database password";
        p.needsPassword = true;
    }
    return p;
}

Database::Info fileInfo(const FileImpl& f, const std::shared_ptr<Table>& catalog)
{
    const DatabaseObject db = databaseObject(f, catalog);
    Database::Info i;
    i.version = f.version;
    switch (f.version) {
    case 3: i.formatName = "Access 97"; break;
    case 4: i.formatName = db.accessVersion.starts_with("09") ? "Access 2002-2003" : "Access 2000"; break;
    case 12: i.formatName = "Access 2007"; break;
    case 14: i.formatName = "Access 2010"; break;
    case 15:
    case 16: i.formatName = "Access 2013-2016"; break;
    case 17: i.formatName = "Access 2019"; break;
    default: i.formatName = "Access"; break;
    }
    i.codePage = f.codePage;
    i.textCodePage = f.textCodePage;
    i.sortOrder = f.sortOrder;
    const Database::Protection p = protectionOf(f);
    i.encrypted = !f.officeDescription.empty() || f.databaseKey != 0;
    i.hasPassword = p.needsPassword;
    i.protection = p.name;
    // The date in the header is that of this file, which compacting makes anew; Jet 3 keeps none.
    i.created = db.created;
    if (!i.created && plausibleDate(f.created))
        i.created = f.created;
    return i;
}

} // namespace jet
