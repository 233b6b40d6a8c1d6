// SPDX-License-Identifier: MIT
// Opening a database file: the read-only map, the database definition page and the password
// check. The fault guard of the map, page decryption and the catalog are units of their own.
#include "jet/Catalog.h"
#include "jet/FaultGuard.h"
#include "jet/Internal.h"
#include "jet/PageCipher.h"

#include <cstring>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <cstdio>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace jet {

namespace {

// Whether the catalog's definition page (page 2) is a definition page when the file is read with
// this layout's page size (and, for an encrypted file, with the key its header gives there).
bool catalogPageFits(const FileImpl& f, const Format& fmt)
{
    const size_t at = size_t(kCatalogPage) * fmt.pageSize;
    if (f.size < at + fmt.pageSize)
        return false;
    std::vector<uint8_t> hdr(f.data, f.data + fmt.hdrMaskStart + fmt.hdrMaskLength);
    rc4(kHeaderKey, 4, hdr.data() + fmt.hdrMaskStart, fmt.hdrMaskLength);
    uint8_t head[2] = {f.data[at], f.data[at + 1]};
    if (const uint32_t key = rd32(&hdr[fmt.hdrDatabaseKey]); key != 0 && !fmt.hdrCryptoHeader) {
        const uint32_t k = key ^ kCatalogPage;
        uint8_t pageKey[4];
        std::memcpy(pageKey, &k, 4);
        rc4(pageKey, 4, head, sizeof head);
    }
    return head[0] == kPageTdef && head[1] == 0x01;
}

std::string storedPassword(const FileImpl& f, const std::vector<uint8_t>& hdr);

// Reads the database definition page: the format, code page, sort order and protection.
void readHeader(FileImpl& f)
{
    const std::string& path = f.path;
    static const char jetMagic[] = "Standard Jet DB";
    static const char aceMagic[] = "Standard ACE DB";
    if (f.size < 0x100 || f.data[0] != 0x00 || f.data[1] != 0x01 || f.data[2] != 0x00 || f.data[3] != 0x00)
        err::raise(err::Fail, err::unrecognized(path));
    bool jet = std::memcmp(f.data + 4, jetMagic, 15) == 0;
    bool ace = std::memcmp(f.data + 4, aceMagic, 15) == 0;
    if (!jet && !ace)
        err::raise(err::Fail, err::unrecognized(path));
    const uint8_t code = f.data[kVersionOffset];
    for (const Version& v : kVersions)
        if (v.code == code) {
            f.fmt = v.format;
            f.version = v.number;
            break;
        }
    if (!f.fmt)
        err::raise(err::Fail, err::unrecognized(path));
    const Format& fmt = *f.fmt;
    // The version code and the pages must tell the same layout: a file whose catalog lies where
    // the other page size puts it is of no format we know (its header would be read at the wrong
    // places, its password included).
    if (const Format& other = fmt.pageSize == kJet3.pageSize ? kJet4 : kJet3;
        !catalogPageFits(f, fmt) && catalogPageFits(f, other))
        err::raise(err::Fail, err::unrecognized(path));
    if (f.size < size_t(fmt.pageSize) * 3)
        err::raise(err::Fail,
                   "The database file '" + path + "' is truncated: it holds " + std::to_string(f.size) +
                       " bytes, less than the three pages every database has.");
    if (f.size % fmt.pageSize != 0)
        err::raise(err::Fail,
                   "The database file '" + path + "' is truncated: its size (" + std::to_string(f.size) +
                       " bytes) is not a whole number of " + std::to_string(fmt.pageSize) + "-byte pages.");
    f.pageCount = uint32_t(std::min<size_t>(f.size / fmt.pageSize, 0xFFFFFFu));

    // Unmask the header region into a copy of the page.
    std::vector<uint8_t> hdr(f.data, f.data + fmt.pageSize);
    rc4(kHeaderKey, 4, hdr.data() + fmt.hdrMaskStart, fmt.hdrMaskLength);

    f.codePage = rd16(&hdr[fmt.hdrCodePage]);
    f.sortOrder = rd16(&hdr[fmt.hdrSortOrder]);
    if (fmt.hdrCreationDate)
        std::memcpy(&f.created, &hdr[fmt.hdrCreationDate], 8);
    // A Jet 3 file stores text in the code page of the system that wrote it, which its header may
    // not tell; Jet 4 and ACE text is Unicode.
    if (f.version != 3 || f.textCodePage == 0)
        f.textCodePage = f.codePage;
    f.charset.init(f.textCodePage);
    // ACE: the Office encryption's description (a 16-bit length, then its bytes), and the key that
    // the pages' block keys are made from. An Office-encrypted file keys nothing by the Jet password
    // field, which then holds junk.
    if (fmt.hdrCryptoHeader) {
        const size_t len = rd16(&hdr[fmt.hdrCryptoHeader]);
        if (len != 0) {
            if (fmt.hdrCryptoHeader + 2 + len > fmt.pageSize)
                err::raise(err::Fail,
                           "The database file '" + path +
                               "' is damaged: its encryption description runs past its first page.");
            f.officeDescription.assign(reinterpret_cast<const char*>(&hdr[fmt.hdrCryptoHeader + 2]), len);
            f.encodingKey = rd32(&hdr[fmt.hdrDatabaseKey]);
        }
    }
    if (f.officeDescription.empty()) {
        f.databaseKey = rd32(&hdr[fmt.hdrDatabaseKey]);
        f.hasPassword = !storedPassword(f, hdr).empty();
    }
}

// The Jet database password as stored, up to its first NUL, once the masks are removed: UCS-2 or
// code page text, as UTF-8. Empty when the file has none.
std::string storedPassword(const FileImpl& f, const std::vector<uint8_t>& hdr)
{
    const Format& fmt = *f.fmt;
    std::vector<uint8_t> pwd(hdr.begin() + fmt.hdrPassword, hdr.begin() + fmt.hdrPassword + fmt.hdrPasswordLength);
    if (fmt.passwordDateMask) {
        double created;
        std::memcpy(&created, &hdr[fmt.hdrCreationDate], 8);
        uint8_t mask[4] = {};
        if (created == created && created > -2147483648.0 && created < 2147483648.0) {
            uint32_t m = uint32_t(int32_t(created));
            std::memcpy(mask, &m, 4);
        }
        for (size_t i = 0; i < pwd.size(); ++i)
            pwd[i] ^= mask[i % 4];
    }
    std::string stored;
    if (std::any_of(pwd.begin(), pwd.end(), [](uint8_t b) { return b != 0; })) {
        if (fmt.unicode) {
            size_t n = 0;
            while (n + 1 < pwd.size() && (pwd[n] | pwd[n + 1]) != 0)
                n += 2;
            stored.assign(3 * n + 4, '\0');
            stored.resize(ucs2ToUtf8(pwd.data(), n, stored.data()));
        } else {
            size_t n = 0;
            while (n < pwd.size() && pwd[n] != 0)
                ++n;
            stored = f.charset.decode(pwd.data(), n);
        }
        if (stored.empty()) // bytes that give no text still make a password no text matches
            stored.assign(1, '\0');
    }
    wipe(pwd.data(), pwd.size());
    return stored;
}

// Opens the protection with the password given: the Jet database password is compared exactly (as
// Access does, case and all); an Office-encrypted file's verifier is checked and its key derived.
// Throws BadPassword when it does not match.
void unlock(FileImpl& f, const std::string& given)
{
    if (!f.officeDescription.empty()) {
        f.decoder = unlockOffice(f.officeDescription, f.encodingKey, given, f.path);
        return;
    }
    if (f.databaseKey != 0)
        f.decoder = jetKeyDecoder(f.databaseKey);
    if (!f.hasPassword)
        return;
    std::vector<uint8_t> hdr(f.data, f.data + f.fmt->pageSize);
    rc4(kHeaderKey, 4, hdr.data() + f.fmt->hdrMaskStart, f.fmt->hdrMaskLength);
    std::string stored = storedPassword(f, hdr);
    bool match = !given.empty() && given.size() == stored.size();
    if (match) {
        unsigned char d = 0; // every byte looked at, whatever the first that differs
        for (size_t i = 0; i < stored.size(); ++i)
            d |= (unsigned char)(given[i] ^ stored[i]);
        match = d == 0;
    }
    wipe(stored.data(), stored.size());
    wipe(hdr.data(), hdr.size());
    if (!match)
        err::raise(err::BadPassword, err::badPassword());
}

std::atomic<uint64_t> nextSerial{1};

// The whole file, read-only, at an address on a 2 MB boundary and marked for huge pages, so that
// the kernel maps the page cache's large folios whole (one entry for 2 MB instead of 512) and reads
// what is not cached yet in such folios when a page is first touched. A file read in 4 KB pieces
// (as a read-ahead asked for at the open does) costs a fault every 64 KB and a few tenths of a
// second of system time for 1 GB, on every later open as well, until it leaves the cache.
void* mapWhole(int fd, size_t size)
{
    constexpr size_t kHuge = size_t(2) << 20;
    if (size >= kHuge && size <= SIZE_MAX - kHuge) {
        void* room = ::mmap(nullptr, size + kHuge, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (room != MAP_FAILED) {
            const uintptr_t from = uintptr_t(room), at = (from + kHuge - 1) & ~uintptr_t(kHuge - 1);
            void* m = ::mmap(reinterpret_cast<void*>(at), size, PROT_READ, MAP_PRIVATE | MAP_FIXED, fd, 0);
            if (m == MAP_FAILED) {
                ::munmap(room, size + kHuge);
            } else {
                if (at > from)
                    ::munmap(room, at - from);
                if (from + size + kHuge > at + size)
                    ::munmap(reinterpret_cast<void*>(at + size), from + size + kHuge - (at + size));
#ifdef MADV_HUGEPAGE
                ::madvise(m, size, MADV_HUGEPAGE);
#endif
                return m;
            }
        }
    }
    return ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
}

// Ends a map. Taking down the page table of a big map costs about 80 ms a gigabyte where the file is
// cached in small folios, and munmap does it on one core: the parts are dropped first on as many
// cores as the process may run on (at most four), then the emptied map is ended.
void unmapWhole(void* m, size_t size)
{
    constexpr size_t kSplitFrom = size_t(128) << 20;
    if (size >= kSplitFrom) {
        const size_t parts = std::min(usableCores(), 4u);
        if (parts > 1) {
            const size_t part = (size / parts + guard::pageSize() - 1) & ~(guard::pageSize() - 1);
            auto drop = [m, size, part](size_t k) {
                const size_t from = k * part;
                if (from < size)
                    ::madvise(static_cast<uint8_t*>(m) + from, std::min(part, size - from), MADV_DONTNEED);
            };
            std::vector<std::thread> helpers;
            size_t k = 1;
            try {
                helpers.reserve(parts - 1);
                for (; k < parts; ++k)
                    helpers.emplace_back(drop, k);
            } catch (const std::exception&) {
                for (; k < parts; ++k) // no thread to be had: this one drops the rest
                    drop(k);
            }
            drop(0);
            for (auto& t : helpers)
                t.join();
        }
    }
    ::munmap(m, size);
}

} // namespace

void FileImpl::prefault(const uint32_t* pages, size_t count) const
{
#ifdef MADV_POPULATE_READ
    if (owned || !data || !fmt)
        return;
    // Pages of other tables between ours are mapped with them while the gap is small (a fault maps
    // 64 KB around the page anyway); a wider gap starts a new stretch.
    const size_t ps = fmt->pageSize, gap = std::max<size_t>(1, (size_t(64) << 10) / ps);
    const uintptr_t pageMask = ~(guard::pageSize() - 1);
    auto populate = [&](uint32_t first, uint32_t last) {
        const uintptr_t from = uintptr_t(data + size_t(first) * ps) & pageMask;
        const uintptr_t to = std::min(uintptr_t(data + (size_t(last) + 1) * ps), uintptr_t(data + size));
        if (to > from)
            ::madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_READ);
    };
    size_t i = 0;
    while (i < count && pages[i] < pageCount) {
        const uint32_t first = pages[i];
        uint32_t last = first;
        while (++i < count && pages[i] < pageCount && pages[i] > last && pages[i] - last <= gap)
            last = pages[i];
        populate(first, last);
    }
#else
    (void)pages;
    (void)count;
#endif
}

void FileImpl::unmap()
{
    if (data && !owned) {
        guard::remove(guardSlot);
        unmapWhole(const_cast<uint8_t*>(data), size);
        guard::release(guardSlot);
    }
    guardSlot = -1;
    changedFlag = &guard::never;
    data = nullptr;
}

FileImpl::~FileImpl()
{
    unmap();
    if (fd >= 0)
        ::close(fd);
}

std::string foldName(std::string_view name)
{
    std::string r(name);
    for (char& c : r)
        c = foldNameChar(c);
    return r;
}

namespace {

// "4.2 GB", "310.5 MB": a size for a message.
std::string sizeText(uint64_t bytes)
{
    char buf[32];
    if (bytes >= (uint64_t(1) << 30))
        std::snprintf(buf, sizeof buf, "%.1f GB", double(bytes) / double(uint64_t(1) << 30));
    else
        std::snprintf(buf, sizeof buf, "%.1f MB", double(bytes) / double(1 << 20));
    return buf;
}

// Why a file could not be mapped (errno e): the system's words, and the limit of the address space
// where one is set (ulimit -v), the common cause for a big file.
std::string cannotMap(const std::string& path, uint64_t size, int e)
{
    std::string s = "The database file '" + path + "' could not be read: its " + sizeText(size) +
        " could not be mapped into memory (" + std::strerror(e) + ")";
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        s += ", as this process may use " + sizeText(uint64_t(limit.rlim_cur)) + " of address space at most";
    return s + ".";
}

// Whether openFile maps the whole file or reads only what its header needs.
enum class Reach { Whole, Header };

// The first three pages of the largest page size: the database definition page, and the catalog's
// definition page that tells the layout apart (readHeader looks at nothing else).
constexpr size_t kHeaderBytes = size_t(3) * kJet4.pageSize;

// Reads the first bytes of the file (up to its end) into memory of the file's own, for a look at its
// header that does not map the rest: a big file opened for its protection or its format is not
// mapped twice, once for the look and once for the open.
void readHead(FileImpl& f, int fd)
{
    const size_t want = std::min(f.size, kHeaderBytes);
    f.owned.reset(new uint8_t[want]);
    size_t got = 0;
    while (got < want) {
        const ssize_t k = ::pread(fd, f.owned.get() + got, want - got, off_t(got));
        if (k < 0 && errno == EINTR)
            continue;
        if (k <= 0)
            break;
        got += size_t(k);
    }
    if (got < want) {
        ::close(fd);
        err::raise(err::Fail, err::fileChanged(f.path));
    }
    f.data = f.owned.get();
}

// The file mapped and its header read; nothing past the first page is looked at. codePage: as
// Database::open takes it. With Reach::Header only the header's pages are read (f.size is still the
// file's size, f.data holds min(size, kHeaderBytes) bytes): enough for the protection and the
// format, not for a page.
std::shared_ptr<FileImpl> openFile(const std::string& path, int codePage = 0, Reach reach = Reach::Whole)
{
    if (codePage != 0 && !knownCodePage(codePage))
        err::raise(err::BadArgument, err::unknownCodePage(codePage));
    struct stat st;
    if (!path.empty() && ::stat(path.c_str(), &st) != 0 && errno == EACCES)
        err::raise(err::Fail, err::cannotOpen(path)); // a folder on the way may not be searched
    if (path.empty() || ::stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode))
        err::raise(err::Fail, err::fileNotFound(path));
    if (!S_ISREG(st.st_mode))
        err::raise(err::Fail, err::unrecognized(path));
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        err::raise(err::Fail, errno == EACCES || errno == EPERM ? err::cannotOpen(path) : err::fileNotFound(path));
    // The size of the file that was opened (the path may name another one by now).
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        err::raise(err::Fail, err::unrecognized(path));
    }
    auto f = std::make_shared<FileImpl>();
    f->path = path;
    f->textCodePage = codePage;
    f->serial = nextSerial.fetch_add(1, std::memory_order_relaxed);
    f->size = size_t(st.st_size);
    f->device = uint64_t(st.st_dev);
    f->inode = uint64_t(st.st_ino);
    f->opened = FileImpl::stamp(st);
    f->changedFlag = &guard::never;
    if (f->size > 0 && reach == Reach::Header) {
        readHead(*f, fd);
    } else if (f->size > 0) {
        void* m = mapWhole(fd, f->size);
        if (m == MAP_FAILED) {
            const int e = errno;
            ::close(fd);
            err::raise(err::Fail, cannotMap(path, f->size, e));
        }
        f->data = static_cast<const uint8_t*>(m);
        f->guardSlot = guard::add(m, f->size);
        if (f->guardSlot >= 0) {
            f->changedFlag = guard::changedFlag(f->guardSlot);
        } else {
            // No room left in the guard: the file is read into memory of our own instead.
            f->unmap();
            try {
                f->owned.reset(new uint8_t[f->size]);
            } catch (const std::bad_alloc&) {
                ::close(fd);
                err::raise(err::Fail,
                           "The database file '" + path + "' could not be read: there is no memory for its " +
                               sizeText(f->size) + ".");
            }
            size_t got = 0;
            while (got < f->size) {
                const ssize_t k = ::pread(fd, f->owned.get() + got, f->size - got, off_t(got));
                if (k < 0 && errno == EINTR)
                    continue;
                if (k <= 0)
                    break;
                got += size_t(k);
            }
            if (got < f->size) {
                ::close(fd);
                err::raise(err::Fail, err::fileChanged(path));
            }
            f->data = f->owned.get();
        }
    }
    f->fd = fd; // kept for finding the file's holes
    if (!f->data)
        err::raise(err::Fail, err::unrecognized(path));
    try {
        readHeader(*f);
    } catch (const Error&) {
        f->checkChanged();
        throw;
    }
    f->checkChanged();
    return f;
}

} // namespace

std::shared_ptr<Database> Database::open(const std::string& path, const std::string& password, int codePage)
{
    auto f = openFile(path, codePage);
    try {
        unlock(*f, password);
    } catch (const Error&) {
        f->checkChanged();
        throw;
    }
    f->checkChanged();
    auto catalog = readCatalog(f);
    auto db = std::make_shared<Database>(f);
    db->d->catalog = std::move(catalog);
    db->d->indexObjects();
    return db;
}

Database::Protection Database::protection(const std::string& path)
{
    return protectionOf(*openFile(path, 0, Reach::Header));
}
Database::Info Database::headerInfo(const std::string& path)
{
    return fileInfo(*openFile(path, 0, Reach::Header), nullptr);
}

Database::Database(std::shared_ptr<FileImpl> f) : d(std::make_unique<Private>()) { d->file = std::move(f); }
Database::~Database() = default;
int Database::version() const { return d->file->version; }
int Database::codePage() const { return d->file->codePage; }
int Database::sortOrder() const { return d->file->sortOrder; }
const std::string& Database::path() const { return d->file->path; }
uint64_t Database::device() const { return d->file->device; }
uint64_t Database::inode() const { return d->file->inode; }
const std::vector<CatalogEntry>& Database::catalog() const { return d->file->catalog; }
const std::string& Database::damage() const { return d->file->catalogDamage; }
Database::Info Database::info() const { return fileInfo(*d->file, d->catalog); }

Table::Table(std::unique_ptr<TableImpl> p) : t(std::move(p)) {}
Table::~Table() = default;
const std::string& Table::name() const { return t->name; }
const std::vector<Column>& Table::columns() const { return t->columns; }
uint32_t Table::rowCount() { return t->wholeCount(); }
uint32_t Table::rowsFound(bool* complete)
{
    t->startIndex();
    // Complete first: the count read after it is the final one.
    const bool whole = t->index.complete.load(std::memory_order_acquire);
    if (complete)
        *complete = whole;
    if (whole)
        t->joinWorkers();
    return t->index.count.load(std::memory_order_acquire);
}
uint32_t Table::waitRows(uint32_t rows) { return t->waitRows(rows); }
const std::string& Table::damage()
{
    rowCount();
    return t->damageText();
}
uint32_t Table::lostRows()
{
    rowCount();
    return t->lostRowCount();
}
const std::string& Table::rowCountNote()
{
    rowCount();
    return t->countNote();
}
uint64_t Table::lostValues() const { return t->lostValues.load(std::memory_order_relaxed); }

} // namespace jet