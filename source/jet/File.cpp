// SPDX-License-Identifier: MIT
// Opening a database file: the read-only map, the database definition page, the password
// check and the system catalog.
#include "jet/Internal.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <deque>
#include <map>
#include <unordered_map>
#include <sched.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace jet {

namespace {

// ---- the fault guard ---------------------------------------------------------------------------
//
// A mapped file that is cut short while open (or copied over in place) makes every read of a page
// past its new end raise SIGBUS. One process-wide handler catches those faults inside our maps: it
// puts a page of zeros over the faulting page, so the read goes on and gives zeros, and sets the
// map's "changed" flag, which every reader checks when it is done and turns into an error. Faults
// anywhere else go to the handler that was there before, or end the process as they would have.
//
// The handler reads a fixed table of ranges and nothing else: no locks, no allocation.
namespace guard {

constexpr int kSlots = 1024;
enum : int { Free = 0, Claimed = 1, Live = 2, Closing = 3 };

struct Slot {
    std::atomic<int> state{Free};
    std::atomic<int> users{0}; // handlers looking at this slot right now
    std::atomic<uintptr_t> begin{0}, end{0};
    std::atomic<bool> changed{false};
};

Slot slots[kSlots];
struct sigaction previous;
uintptr_t systemPageSize = 4096;
std::once_flag installOnce;

void onBus(int sig, siginfo_t* info, void* context)
{
    const uintptr_t at = uintptr_t(info->si_addr);
    for (Slot& s : slots) {
        if (s.state.load(std::memory_order_acquire) != Live)
            continue;
        s.users.fetch_add(1, std::memory_order_acq_rel);
        bool handled = false;
        if (s.state.load(std::memory_order_acquire) == Live && at >= s.begin.load(std::memory_order_relaxed) &&
            at < s.end.load(std::memory_order_relaxed)) {
            void* page = reinterpret_cast<void*>(at & ~(systemPageSize - 1));
            void* m = ::mmap(page, systemPageSize, PROT_READ, MAP_FIXED | MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (m != MAP_FAILED) {
                s.changed.store(true, std::memory_order_release);
                handled = true;
            }
        }
        s.users.fetch_sub(1, std::memory_order_acq_rel);
        if (handled)
            return;
    }
    // Not ours: whoever handled SIGBUS before us, or the default action (the fault recurs on return).
    if (previous.sa_flags & SA_RESETHAND) {
        // That handler asked to be called once: as the kernel would have, put the default back first.
        struct sigaction dfl {};
        dfl.sa_handler = SIG_DFL;
        sigemptyset(&dfl.sa_mask);
        ::sigaction(SIGBUS, &dfl, nullptr);
    }
    if (previous.sa_flags & SA_SIGINFO) {
        if (previous.sa_sigaction) {
            previous.sa_sigaction(sig, info, context);
            return;
        }
    } else if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN) {
        previous.sa_handler(sig);
        return;
    }
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    ::sigaction(SIGBUS, &dfl, nullptr);
}

void install()
{
    std::call_once(installOnce, [] {
        const long ps = ::sysconf(_SC_PAGESIZE);
        if (ps > 0)
            systemPageSize = uintptr_t(ps);
        ::sigaction(SIGBUS, nullptr, &previous);
        struct sigaction sa {};
        sa.sa_sigaction = onBus;
        sa.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESTART;
        sigemptyset(&sa.sa_mask);
        ::sigaction(SIGBUS, &sa, nullptr);
    });
}

// Registers a map; -1 when the table is full.
int add(const void* data, size_t size)
{
    install();
    for (int i = 0; i < kSlots; ++i) {
        int expected = Free;
        if (!slots[i].state.compare_exchange_strong(expected, Claimed, std::memory_order_acq_rel))
            continue;
        const uintptr_t b = uintptr_t(data);
        slots[i].begin.store(b, std::memory_order_relaxed);
        slots[i].end.store(b + (size + systemPageSize - 1) / systemPageSize * systemPageSize,
                           std::memory_order_relaxed);
        slots[i].changed.store(false, std::memory_order_relaxed);
        slots[i].state.store(Live, std::memory_order_release);
        return i;
    }
    return -1;
}

// Takes a map out of the guard before it is unmapped; waits for any handler still looking at it.
void remove(int i)
{
    if (i < 0 || i >= kSlots)
        return;
    slots[i].state.store(Closing, std::memory_order_release);
    while (slots[i].users.load(std::memory_order_acquire) != 0)
        sched_yield();
}

void release(int i)
{
    if (i >= 0 && i < kSlots)
        slots[i].state.store(Free, std::memory_order_release);
}

const std::atomic<bool> never{false};

} // namespace guard

// The RC4 key that masks the database definition page.
constexpr uint8_t kHeaderKey[4] = {0xC7, 0xDA, 0x39, 0x6B};

void rc4(const uint8_t* key, size_t keyLen, uint8_t* data, size_t n)
{
    uint8_t s[256];
    for (int i = 0; i < 256; ++i)
        s[i] = uint8_t(i);
    for (int i = 0, j = 0; i < 256; ++i) {
        j = (j + s[i] + key[i % keyLen]) & 0xFF;
        std::swap(s[i], s[j]);
    }
    for (size_t k = 0, i = 0, j = 0; k < n; ++k) {
        i = (i + 1) & 0xFF;
        j = (j + s[i]) & 0xFF;
        std::swap(s[i], s[j]);
        data[k] ^= s[(s[i] + s[j]) & 0xFF];
    }
}

std::string lower(std::string_view s) { return foldName(s); }

bool startsWithCi(const std::string& s, std::string_view prefix)
{
    return s.size() >= prefix.size() && lower(std::string_view(s).substr(0, prefix.size())) == lower(prefix);
}

// The position of a column, found without regard to case; -1 when the table has none of that name.
int columnIndex(const std::vector<Column>& cols, std::string_view name)
{
    for (size_t i = 0; i < cols.size(); ++i)
        if (lower(cols[i].name) == lower(name))
            return int(i);
    return -1;
}

// Catalog object types and flags.
constexpr uint32_t kCatalogPage = 2; // the definition page of MSysObjects
constexpr int16_t kObjTable = 1;
constexpr int16_t kObjLinkedOdbc = 4;
constexpr int16_t kObjQuery = 5;
constexpr int16_t kObjLinked = 6;
constexpr uint32_t kFlagSystem = 0x80000002u; // either bit marks a system object
constexpr uint32_t kFlagJetSystem = 0x00000002u;
constexpr uint32_t kFlagAccessSystem = 0x80000000u;

std::string schemaType(const CatalogObject& o)
{
    switch (o.kind) {
    case kObjTable:
        if ((o.flags & kFlagJetSystem) || startsWithCi(o.name, "MSys"))
            return "SYSTEM TABLE";
        if ((o.flags & kFlagAccessSystem) || startsWithCi(o.name, "~"))
            return "ACCESS TABLE";
        return "TABLE";
    case kObjLinkedOdbc:
    case kObjLinked: return "LINK";
    case kObjQuery: return "VIEW";
    default: return {};
    }
}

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

void readHeader(FileImpl& f, const std::string& given)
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

    // Database password: non-zero bytes once the masks are removed.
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
    bool password = std::any_of(pwd.begin(), pwd.end(), [](uint8_t b) { return b != 0; });
    f.hasPassword = password;
    if (fmt.hdrCreationDate)
        std::memcpy(&f.created, &hdr[fmt.hdrCreationDate], 8);
    if (password) {
        // The stored password, up to its first NUL: UCS-2 or code page text. Jet compares it exactly.
        std::string stored;
        if (fmt.unicode) {
            size_t n = 0;
            while (n + 1 < pwd.size() && (pwd[n] | pwd[n + 1]) != 0)
                n += 2;
            stored.assign(3 * n + 4, '\0');
            stored.resize(ucs2ToUtf8(pwd.data(), n, stored.data()));
        } else {
            Charset cs;
            cs.init(f.textCodePage ? f.textCodePage : f.codePage);
            size_t n = 0;
            while (n < pwd.size() && pwd[n] != 0)
                ++n;
            stored = cs.decode(pwd.data(), n);
        }
        if (given.empty() || given != stored)
            err::raise(err::BadPassword, err::badPassword());
    }
    if (fmt.hdrCryptoHeader && rd16(&hdr[fmt.hdrCryptoHeader]) != 0)
        err::raise(err::BadPassword, err::badPassword()); // Office encryption, keyed by the password
    // A Jet 3 file stores text in the code page of the system that wrote it, which its header may
    // not tell; Jet 4 and ACE text is Unicode.
    if (f.version != 3 || f.textCodePage == 0)
        f.textCodePage = f.codePage;
    f.charset.init(f.textCodePage);
    f.databaseKey = rd32(&hdr[fmt.hdrDatabaseKey]);
}

// An encrypted Jet 3 or Jet 4 file: every page after the first is RC4 with the database key XOR the
// page number as its key, so each page decrypts on its own. Pages are decrypted as they are read
// (FileImpl::page); nothing is copied up front.
void checkEncryption(const FileImpl& f)
{
    if (f.databaseKey != 0 && f.fmt->hdrCryptoHeader)
        err::raise(err::Fail, "The database file '" + f.path + "' is encrypted, which this reader does not support.");
}

// The pages of encrypted files this thread decrypted last; the least recently used one makes room.
struct PlainPageCache {
    static constexpr unsigned kSlots = FileImpl::kPlainPages;
    static constexpr size_t kSlotSize = 4096; // the largest page size
    uint64_t owner[kSlots] = {};              // FileImpl::serial; 0 = empty
    uint32_t number[kSlots] = {};
    uint64_t used[kSlots] = {};
    uint64_t clock = 0;
    std::unique_ptr<uint8_t[]> pages{new uint8_t[kSlots * kSlotSize]};
};

std::atomic<uint64_t> nextSerial{1};

} // namespace

const uint8_t* FileImpl::plainPage(uint32_t n) const
{
    thread_local std::unique_ptr<PlainPageCache> cache;
    if (!cache)
        cache = std::make_unique<PlainPageCache>();
    PlainPageCache& c = *cache;
    unsigned victim = 0;
    for (unsigned i = 0; i < PlainPageCache::kSlots; ++i) {
        if (c.owner[i] == serial && c.number[i] == n) {
            c.used[i] = ++c.clock;
            return c.pages.get() + i * PlainPageCache::kSlotSize;
        }
        if (c.used[i] < c.used[victim])
            victim = i;
    }
    const size_t ps = fmt->pageSize;
    uint8_t* out = c.pages.get() + victim * PlainPageCache::kSlotSize;
    std::memcpy(out, data + size_t(n) * ps, ps);
    const uint32_t k = databaseKey ^ n;
    uint8_t key[4];
    std::memcpy(key, &k, 4);
    rc4(key, 4, out, ps);
    c.owner[victim] = serial;
    c.number[victim] = n;
    c.used[victim] = ++c.clock;
    return out;
}

namespace {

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
            const size_t part = (size / parts + guard::systemPageSize - 1) & ~(guard::systemPageSize - 1);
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
    const uintptr_t pageMask = ~(guard::systemPageSize - 1);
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

namespace {

// The names the catalog lists. They are unique in a sound catalog: the first row of a name stands,
// the others are damage.
class CatalogNames {
public:
    void reserve(size_t n) { listed.reserve(n); }
    // True the first time a name (in any case) comes.
    bool first(const std::string& name)
    {
        auto [at, fresh] = listed.try_emplace(lower(name), 0);
        if (fresh)
            return true;
        if (at->second == 0) {
            repeats.emplace_back(name, 0);
            at->second = repeats.size();
        }
        ++repeats[at->second - 1].second;
        return false;
    }
    std::string damage() const
    {
        if (repeats.empty())
            return {};
        std::string d = "The catalog is damaged: it lists ";
        constexpr size_t kShown = 5;
        for (size_t i = 0; i < repeats.size() && i < kShown; ++i)
            d += (i ? ", '" : "'") + repeats[i].first + "' " + std::to_string(repeats[i].second + 1) + " times";
        if (repeats.size() > kShown)
            d += " and " + std::to_string(repeats.size() - kShown) + " more names more than once";
        return d + "; only the first row of each name is used.";
    }
private:
    std::unordered_map<std::string, size_t> listed;      // lower-case name: 1 + its place in repeats, or 0
    std::vector<std::pair<std::string, size_t>> repeats; // names listed more than once, and how often more
};

} // namespace

// Reads the system catalog into f->objects; returns the catalog table, for the property blobs.
static std::shared_ptr<Table> readCatalog(const std::shared_ptr<FileImpl>& f)
{
    auto ti = std::make_unique<TableImpl>();
    ti->file = f;
    ti->name = "MSysObjects";
    ti->tdefPage = kCatalogPage;
    ti->load();
    auto table = std::make_shared<Table>(std::move(ti));
    uint32_t n = table->rowCount();
    const auto& cols = table->columns();
    auto find = [&](const char* name) { return columnIndex(cols, name); };
    int cId = find("Id"), cParent = find("ParentId"), cName = find("Name"), cType = find("Type"),
        cFlags = find("Flags");
    if (cId < 0 || cName < 0 || cType < 0)
        err::raise(err::Fail, err::unrecognized(f->path));
    f->checkChanged();
    RowReader reader(table);
    Value v;
    CatalogNames names;
    names.reserve(n);
    f->objects.reserve(n);
    f->catalog.reserve(n);
    for (uint32_t r = 0; r < n; ++r) {
        CatalogObject o;
        try {
            reader.read(r, size_t(cName), v);
            if (v.kind != Value::Kind::Text)
                continue;
            o.name.assign(v.bytes);
            reader.read(r, size_t(cType), v);
            o.kind = int16_t(v.kind == Value::Kind::Int ? v.i : 0);
            reader.read(r, size_t(cId), v);
            o.id = int32_t(v.kind == Value::Kind::Int ? v.i : 0);
            if (cParent >= 0) {
                reader.read(r, size_t(cParent), v);
                o.parentId = int32_t(v.kind == Value::Kind::Int ? v.i : 0);
            }
            if (cFlags >= 0) {
                reader.read(r, size_t(cFlags), v);
                o.flags = uint32_t(v.kind == Value::Kind::Int ? v.i : 0);
            }
        } catch (const Error&) {
            f->checkChanged();
            continue; // a damaged catalog row: the other objects stay usable
        }
        o.type = schemaType(o);
        if (o.type.empty())
            continue;
        if (!names.first(o.name))
            continue;
        o.row = r;
        f->catalog.push_back({o.name, o.type});
        f->objects.push_back(std::move(o));
    }
    f->checkChanged();
    f->catalogDamage = names.damage();
    return table;
}

std::string foldName(std::string_view name)
{
    std::string r(name);
    for (char& c : r)
        c = foldNameChar(c);
    return r;
}

// The tables of the catalog by name and by id, and the tables opened. A table stays open while
// anyone holds it (a recordset, its clones, a count), so that they share one row index; the last
// few opened are also held here, for the next look-up of the same table. The others are let go:
// a file of many tables costs the memory of the few in use.
struct Database::Private {
    std::shared_ptr<FileImpl> file;
    std::shared_ptr<Table> catalog; // MSysObjects
    std::mutex mutex;
    std::unordered_map<std::string, size_t> byName; // folded name: place in file->objects
    std::unordered_map<int32_t, size_t> byId;
    std::unordered_map<std::string, std::weak_ptr<Table>> tables; // folded name: the table opened
    size_t sweepAt = 64;                                          // tables' size at which gone ones are dropped
    std::deque<std::shared_ptr<Table>> recent;                    // the last opened, most recent first
    static constexpr size_t kRecent = 16;

    void indexObjects()
    {
        byName.reserve(file->objects.size());
        byId.reserve(file->objects.size());
        for (size_t i = 0; i < file->objects.size(); ++i) {
            const CatalogObject& o = file->objects[i];
            if (o.kind != kObjTable)
                continue;
            byName.try_emplace(lower(o.name), i);
            byId.try_emplace(o.id, i);
        }
    }
    const CatalogObject* object(int32_t id) const
    {
        auto it = byId.find(id);
        return it == byId.end() ? nullptr : &file->objects[it->second];
    }
    const CatalogObject* object(const std::string& folded) const
    {
        auto it = byName.find(folded);
        return it == byName.end() ? nullptr : &file->objects[it->second];
    }
    void keep(const std::shared_ptr<Table>& t)
    {
        auto it = std::find(recent.begin(), recent.end(), t);
        if (it != recent.end())
            recent.erase(it);
        recent.push_front(t);
        if (recent.size() > kRecent)
            recent.pop_back();
    }
    std::shared_ptr<Table> open(const CatalogObject& o, bool withComplex);
    void attachComplex(TableImpl& t, const CatalogObject& owner);
};

// Opens the table of a catalog object: its definition and its properties; for a table the user
// sees, also where the items of its complex columns live.
std::shared_ptr<Table> Database::Private::open(const CatalogObject& o, bool withComplex)
{
    auto ti = std::make_unique<TableImpl>();
    ti->file = file;
    ti->name = o.name;
    ti->tdefPage = uint32_t(o.id) & 0x00FFFFFFu;
    if (ti->tdefPage == kCatalogPage && lower(o.name) != "msysobjects")
        ti->fail("its definition page " + std::to_string(kCatalogPage) + " is the catalog's own");
    if (const int lvProp = catalog ? columnIndex(catalog->columns(), "LvProp") : -1; lvProp >= 0) {
        RowReader reader(catalog);
        Value v;
        try {
            reader.read(o.row, size_t(lvProp), v);
        } catch (const Error&) {
            file->checkChanged();
            v.kind = Value::Kind::Null;
        }
        if (v.kind == Value::Kind::Binary)
            ti->propertyBlob.assign(v.bytes);
    }
    ti->load();
    if (withComplex)
        attachComplex(*ti, o);
    return std::make_shared<Table>(std::move(ti));
}

// MSysComplexColumns maps each complex column (by its complex id) to its flat table and to the
// template table of its kind (MSysComplexType_Attachment, MSysComplexType_Text, ...,
// MSysComplexTypeVH_... for a version history). The flat table has the template's columns, plus an
// autonumber key of its own and a Long column with the owning row's complex id.
void Database::Private::attachComplex(TableImpl& t, const CatalogObject& owner)
{
    if (std::none_of(t.columns.begin(), t.columns.end(),
                     [](const Column& c) { return c.type == ColumnType::Complex; }) &&
        t.hidden.empty())
        return;
    struct Entry {
        std::string column;
        int32_t complexId = 0, typeId = 0, flatId = 0, tableId = 0;
    };
    std::vector<Entry> entries;
    std::string listProblem;
    const CatalogObject* list = object(std::string("msyscomplexcolumns"));
    try {
        if (!list)
            throw Error(err::Fail, "MSysComplexColumns is missing");
        auto lt = open(*list, false);
        auto col = [&](const char* n) { return columnIndex(lt->columns(), n); };
        const int cName = col("ColumnName"), cId = col("ComplexID"), cType = col("ComplexTypeObjectID"),
                  cFlat = col("FlatTableID"), cTable = col("ConceptualTableID");
        if (cId < 0 || cFlat < 0)
            throw Error(err::Fail, "MSysComplexColumns has no ComplexID or FlatTableID");
        RowReader reader(lt);
        Value v;
        auto number = [&](uint32_t r, int c) -> int32_t {
            if (c < 0)
                return 0;
            reader.read(r, size_t(c), v);
            return v.kind == Value::Kind::Int ? int32_t(v.i) : 0;
        };
        for (uint32_t r = 0, n = lt->rowCount(); r < n; ++r) {
            Entry e;
            if (cName >= 0) {
                reader.read(r, size_t(cName), v);
                if (v.kind == Value::Kind::Text)
                    e.column.assign(v.bytes);
            }
            e.complexId = number(r, cId);
            e.typeId = number(r, cType);
            e.flatId = number(r, cFlat);
            e.tableId = number(r, cTable);
            entries.push_back(std::move(e));
        }
    } catch (const Error& e) {
        file->checkChanged();
        listProblem = e.what();
    }

    auto sourceOf = [&](const Column& c) {
        auto cs = std::make_unique<ComplexSource>();
        const std::string lost = "the items of column '" + c.name + "' ";
        try {
            if (!listProblem.empty())
                throw Error(err::Fail, lost + "cannot be found (" + sentence(listProblem) + ")");
            // The entry of this column: its complex id, in this table where the entry says so.
            const Entry* entry = nullptr;
            for (const Entry& e : entries)
                if (uint32_t(e.complexId) == c.complexId && (!entry || e.tableId == owner.id))
                    entry = &e;
            if (!entry)
                throw Error(err::Fail, lost + "have no entry in MSysComplexColumns");
            const CatalogObject* flat = object(entry->flatId);
            if (!flat)
                throw Error(err::Fail, lost + "lie in a table that is missing (" + std::to_string(entry->flatId) + ")");
            const CatalogObject* type = object(entry->typeId);
            if (!type)
                throw Error(err::Fail, lost + "are of a kind whose template table is missing");
            std::shared_ptr<Table> ft;
            std::vector<std::string> templateColumns;
            try {
                ft = open(*flat, false);
                const auto tt = open(*type, false);
                for (const Column& tc : tt->columns())
                    templateColumns.push_back(lower(tc.name));
            } catch (const Error& e) {
                file->checkChanged();
                throw Error(err::Fail, lost + "lie in a table that cannot be read (" + sentence(e.what()) + ")");
            }
            const auto& fc = ft->columns();
            const bool attachment = lower(type->name) == "msyscomplextype_attachment";
            const bool history = startsWithCi(type->name, "MSysComplexTypeVH_");
            cs->kind = attachment ? ComplexSource::Kind::Attachment
                : history         ? ComplexSource::Kind::VersionHistory
                                  : ComplexSource::Kind::MultiValue;
            for (size_t k = 0; k < fc.size(); ++k) {
                const std::string n = lower(fc[k].name);
                const bool ofTemplate =
                    std::find(templateColumns.begin(), templateColumns.end(), n) != templateColumns.end();
                if (!ofTemplate) {
                    // The owner's id: a Long that is no autonumber (the flat table's own key is one).
                    if (fc[k].type == ColumnType::Long && !(fc[k].flags & 0x04) && cs->idColumn < 0)
                        cs->idColumn = int(k);
                    continue;
                }
                if (attachment) {
                    if (n == "filename")
                        cs->valueColumn = int(k);
                } else if (history && fc[k].type == ColumnType::DateTime) {
                    if (cs->stampColumn < 0)
                        cs->stampColumn = int(k);
                } else if (cs->valueColumn < 0) {
                    cs->valueColumn = int(k);
                }
            }
            if (cs->idColumn < 0 || cs->valueColumn < 0)
                throw Error(err::Fail, lost + "lie in a table of an unknown layout ('" + flat->name + "')");
            cs->flat = std::move(ft);
        } catch (const Error& e) {
            file->checkChanged();
            cs->flat.reset();
            cs->problem = std::string(e.what()) + ", so they read as Null";
        }
        return cs;
    };
    t.complex.resize(t.columns.size());
    for (size_t i = 0; i < t.columns.size(); ++i)
        if (t.columns[i].type == ColumnType::Complex)
            t.complex[i] = sourceOf(t.columns[i]);
    t.hiddenComplex.resize(t.hidden.size());
    for (size_t i = 0; i < t.hidden.size(); ++i)
        t.hiddenComplex[i] = sourceOf(t.hidden[i]);
}

std::shared_ptr<Database> Database::open(const std::string& path, const std::string& password, int codePage)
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
    if (f->size > 0) {
        void* m = mapWhole(fd, f->size);
        if (m == MAP_FAILED) {
            ::close(fd);
            err::raise(err::Fail, "The database file '" + path + "' could not be read.");
        }
        f->data = static_cast<const uint8_t*>(m);
        f->guardSlot = guard::add(m, f->size);
        if (f->guardSlot >= 0) {
            f->changedFlag = &guard::slots[f->guardSlot].changed;
        } else {
            // No room left in the guard: the file is read into memory of our own instead.
            f->unmap();
            try {
                f->owned.reset(new uint8_t[f->size]);
            } catch (const std::bad_alloc&) {
                ::close(fd);
                err::raise(err::Fail, "The database file '" + path + "' could not be read.");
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
        readHeader(*f, password);
    } catch (const Error&) {
        f->checkChanged();
        throw;
    }
    f->checkChanged();
    checkEncryption(*f);
    auto catalog = readCatalog(f);
    auto db = std::make_shared<Database>(f);
    db->d->catalog = std::move(catalog);
    db->d->indexObjects();
    return db;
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

std::shared_ptr<Table> Database::table(const std::string& name)
{
    const std::string key = lower(name);
    std::lock_guard lock(d->mutex);
    if (auto it = d->tables.find(key); it != d->tables.end())
        if (auto t = it->second.lock()) {
            d->keep(t);
            return t;
        }
    const CatalogObject* o = d->object(key);
    if (!o)
        err::raise(err::NoSuchTable, err::noSuchTable(name));
    auto t = d->open(*o, true);
    d->tables[key] = t;
    d->keep(t);
    if (d->tables.size() >= d->sweepAt) {
        std::erase_if(d->tables, [](const auto& e) { return e.second.expired(); });
        d->sweepAt = std::max<size_t>(64, 2 * d->tables.size());
    }
    return t;
}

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
    std::lock_guard lock(t->damageMutex);
    return uint32_t(t->indexBadRows);
}
uint64_t Table::lostValues() const { return t->lostValues.load(std::memory_order_relaxed); }

} // namespace jet
