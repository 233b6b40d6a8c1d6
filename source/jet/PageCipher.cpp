// SPDX-License-Identifier: MIT
// Page decryption: pages of an encrypted file are decrypted as they are read, into a small cache
// of the reading thread's own.
#include "jet/PageCipher.h"

#include <memory>

namespace jet {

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

// An encrypted Jet 3 or Jet 4 file: every page after the first is RC4 with the database key XOR the
// page number as its key, so each page decrypts on its own. Pages are decrypted as they are read
// (FileImpl::page); nothing is copied up front.
void checkEncryption(const FileImpl& f)
{
    if (f.databaseKey != 0 && f.fmt->hdrCryptoHeader)
        err::raise(err::Fail, "The database file '" + f.path + "' is encrypted, which this reader does not support.");
}

namespace {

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

} // namespace jet
