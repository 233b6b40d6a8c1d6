// SPDX-License-Identifier: MIT
// Property blobs: the properties of a table and its columns, kept in the table's catalog row.
//
// Layout: a 4-byte signature, then blocks, each a 4-byte length (counting its own 6-byte header)
// and a 2-byte kind. Kind 0x80 lists the property names, each a 2-byte length and the name; every
// other kind holds the values of one object: a 4-byte length block with the object's name (empty for
// the table itself), then values, each a 2-byte record length, a flags byte, a data type byte, a
// 2-byte index into the name list, a 2-byte data length and the data.
//
// Every length is checked against the block that holds it. A record whose length is zero or runs
// past its block ends the walk of that block (or of the blob) with a note; nothing loops.
#include "jet/Internal.h"

#include <algorithm>

namespace jet {

namespace {

constexpr uint16_t kNameList = 0x80;

} // namespace

bool equalCi(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (foldNameChar(a[i]) != foldNameChar(b[i]))
            return false;
    }
    return true;
}

int columnIndex(const std::vector<Column>& cols, std::string_view name)
{
    for (size_t i = 0; i < cols.size(); ++i)
        if (equalCi(cols[i].name, name))
            return int(i);
    return -1;
}

// Names are stored uncompressed: UCS-2 (Jet 4, ACE) or code page bytes (Jet 3).
std::string nameText(const FileImpl& f, const uint8_t* p, size_t n)
{
    if (!f.fmt->unicode)
        return f.charset.decode(p, n);
    std::string s(3 * (n / 2) + 4, '\0');
    s.resize(ucs2ToUtf8(p, n & ~size_t(1), s.data()));
    return s;
}

namespace {

std::string valueText(const FileImpl& f, const uint8_t* p, size_t n)
{
    if (!f.fmt->unicode)
        return f.charset.decode(p, n);
    std::string s(3 * n + 4, '\0');
    s.resize(jet4TextToUtf8(p, n, s.data()));
    return s;
}

// One property of the object `column` (empty: the table); an object's values are gathered in one map.
const Property* findProperty(const std::vector<PropertyMap>& maps, std::string_view column, std::string_view name)
{
    for (const PropertyMap& m : maps)
        if (equalCi(m.name, column))
            return m.find(name);
    return nullptr;
}

} // namespace

int64_t Property::number(int64_t otherwise) const
{
    const auto* p = reinterpret_cast<const uint8_t*>(value.data());
    switch (ColumnType(type)) {
    case ColumnType::Boolean:
    case ColumnType::Byte: return value.size() >= 1 ? p[0] : otherwise;
    case ColumnType::Int: return value.size() >= 2 ? int16_t(rd16(p)) : otherwise;
    case ColumnType::Long: return value.size() >= 4 ? int32_t(rd32(p)) : otherwise;
    case ColumnType::Money:
    case ColumnType::Float:
    case ColumnType::Double:
    case ColumnType::DateTime:
    case ColumnType::Binary:
    case ColumnType::Text:
    case ColumnType::Ole:
    case ColumnType::Memo:
    case ColumnType::Guid:
    case ColumnType::Numeric:
    case ColumnType::Complex:
    case ColumnType::BigInt:
    case ColumnType::ExtDateTime: return otherwise;
    }
    return otherwise;
}

const Property* PropertyMap::find(std::string_view property) const
{
    for (const Property& p : items)
        if (equalCi(p.name, property))
            return &p;
    return nullptr;
}

std::vector<PropertyMap> parseProperties(const uint8_t* p, size_t n, const FileImpl& f, std::string& problem)
{
    std::vector<PropertyMap> maps;
    if (n == 0)
        return maps;
    if (n < 4 || !(std::memcmp(p, "MR2\0", 4) == 0 || std::memcmp(p, "KKD\0", 4) == 0)) {
        problem = "its property blob has an unknown signature";
        return maps;
    }
    std::vector<std::string> names;
    size_t pos = 4;
    while (pos < n) {
        if (n - pos < 6) {
            problem = "its property blob ends inside a block header";
            break;
        }
        const uint32_t len = rd32(p + pos);
        const uint16_t kind = rd16(p + pos + 4);
        if (len < 6 || len > n - pos) {
            problem = "its property blob has a block of a bad length (" + std::to_string(len) + ")";
            break;
        }
        const uint8_t* b = p + pos + 6;
        const size_t bn = len - 6;
        pos += len;
        if (kind == kNameList) {
            names.clear();
            for (size_t q = 0; q < bn;) {
                if (bn - q < 2 || rd16(b + q) > bn - q - 2) {
                    problem = "its property blob has a property name that runs past its block";
                    break;
                }
                const size_t nl = rd16(b + q);
                names.push_back(nameText(f, b + q + 2, nl));
                q += 2 + nl;
            }
            continue;
        }
        // The object's name block: its own 4-byte length, then the name (a 2-byte length and text).
        PropertyMap map;
        size_t q = 0;
        if (bn >= 4) {
            const uint32_t nbl = rd32(b);
            if (nbl < 4 || nbl > bn) {
                problem = "its property blob has an object name of a bad length";
                continue;
            }
            if (nbl >= 6) {
                const size_t tl = std::min<size_t>(rd16(b + 4), nbl - 6);
                map.name = nameText(f, b + 6, tl);
            }
            q = nbl;
        }
        while (q < bn) {
            if (bn - q < 8) {
                problem = "its property blob ends inside a property of '" + map.name + "'";
                break;
            }
            const size_t vl = rd16(b + q);
            if (vl < 8 || vl > bn - q) {
                problem = "its property blob has a property of '" + map.name + "' of a bad length (" +
                    std::to_string(vl) + ")";
                break;
            }
            Property prop;
            prop.flags = b[q + 2];
            prop.type = b[q + 3];
            const size_t nameIndex = rd16(b + q + 4);
            const size_t dl = rd16(b + q + 6);
            if (nameIndex >= names.size() || dl > vl - 8) {
                problem = "its property blob has a property of '" + map.name + "' that it cannot place";
                q += vl;
                continue;
            }
            prop.name = names[nameIndex];
            const uint8_t* data = b + q + 8;
            if (prop.type == uint8_t(ColumnType::Text) || prop.type == uint8_t(ColumnType::Memo))
                prop.value = valueText(f, data, dl);
            else
                prop.value.assign(reinterpret_cast<const char*>(data), dl);
            map.items.push_back(std::move(prop));
            q += vl;
        }
        // The same object may come in several blocks: its values are gathered in one map.
        auto same =
            std::find_if(maps.begin(), maps.end(), [&](const PropertyMap& m) { return equalCi(m.name, map.name); });
        if (same == maps.end())
            maps.push_back(std::move(map));
        else
            for (Property& pr : map.items)
                same->items.push_back(std::move(pr));
    }
    // The table's own map first.
    std::stable_partition(maps.begin(), maps.end(), [](const PropertyMap& m) { return m.name.empty(); });
    return maps;
}

void TableImpl::applyProperties()
{
    std::string problem;
    properties =
        parseProperties(reinterpret_cast<const uint8_t*>(propertyBlob.data()), propertyBlob.size(), *file, problem);
    propertyBlob.clear();
    propertyBlob.shrink_to_fit();
    if (!problem.empty())
        loadNotes.push_back(problem);
    for (Column& c : columns)
        if (const Property* required = findProperty(properties, c.name, "Required"))
            c.required = required->number() != 0;
    for (Column& c : columns) {
        // Date/Time Extended shows as many digits of its fraction as "DecimalPlaces" says, 1 to 7;
        // seven when it is not set.
        if (c.type == ColumnType::ExtDateTime) {
            const Property* dp = findProperty(properties, c.name, "DecimalPlaces");
            const int64_t places = dp ? dp->number(7) : 7;
            c.scale = uint8_t(places >= 1 && places <= 7 ? places : 7);
        }
        if (!c.calculated)
            continue;
        const Property* rt = findProperty(properties, c.name, "ResultType");
        const int64_t code = rt ? rt->number(-1) : -1;
        switch (code) {
        case 0x01:
        case 0x02:
        case 0x03:
        case 0x04:
        case 0x05:
        case 0x06:
        case 0x07:
        case 0x08:
        case 0x0A:
        case 0x0C:
        case 0x0F:
        case 0x10:
        case 0x13: c.type = ColumnType(code); break;
        default:
            // No result type to be had: the value keeps the definition's type, unwrapped as stored.
            loadNotes.push_back("the calculated column '" + c.name + "' has no known result type");
            break;
        }
        // The stored length counts the 23 bytes that wrap every calculated value.
        if (c.type == ColumnType::Text)
            c.size = uint16_t(c.size > 23 ? c.size - 23 : 0);
        else if (c.type == ColumnType::Memo)
            c.size = 0;
        if (c.type == ColumnType::Numeric) {
            c.precision = 28; // the scale comes with each value
            c.scale = 0;
        }
    }
}

const std::vector<PropertyMap>& Table::properties() const { return t->properties; }

const Property* Table::property(std::string_view column, std::string_view name) const
{
    return findProperty(t->properties, column, name);
}

} // namespace jet
