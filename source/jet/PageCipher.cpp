// SPDX-License-Identifier: MIT
// Page decryption: pages of an encrypted file are decrypted as they are read, into a small cache
// of the reading thread's own.
#include "jet/PageCipher.h"

#include <cstring>
#include <gcrypt.h>
#include <memory>
#include <string.h>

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

ThreadCipher::~ThreadCipher() { close(); }

void ThreadCipher::close()
{
    if (handle)
        gcry_cipher_close(static_cast<gcry_cipher_hd_t>(handle));
    handle = nullptr;
    owner = 0;
}

namespace {

// An encrypted Jet 3 or Jet 4 file: every page after the first is RC4 with the database key XOR the
// page number as its key, so each page decrypts on its own.
class JetKeyDecoder final : public PageDecoder {
public:
    explicit JetKeyDecoder(uint32_t key) : databaseKey(key) {}
    void decrypt(uint32_t n, const uint8_t* in, uint8_t* out, size_t size, uint64_t, ThreadCipher&) const override
    {
        std::memcpy(out, in, size);
        const uint32_t k = databaseKey ^ n;
        uint8_t key[4];
        std::memcpy(key, &k, 4);
        rc4(key, 4, out, size);
    }
private:
    uint32_t databaseKey;
};

// The pages of encrypted files this thread decrypted last; the least recently used one that no
// HeldPage holds makes room.
struct PlainPageCache {
    static constexpr unsigned kSlots = FileImpl::kPlainPages;
    static constexpr size_t kSlotSize = 4096; // the largest page size
    uint64_t owner[kSlots] = {};              // FileImpl::serial; 0 = empty
    uint32_t number[kSlots] = {};
    uint64_t used[kSlots] = {};
    uint32_t pins[kSlots] = {}; // HeldPages holding the slot
    uint64_t clock = 0;
    std::unique_ptr<uint8_t[]> pages{new uint8_t[(kSlots + 1) * kSlotSize]}; // and one past them, see plainPage
    ThreadCipher cipher;
};

PlainPageCache& threadCache()
{
    thread_local std::unique_ptr<PlainPageCache> cache;
    if (!cache)
        cache = std::make_unique<PlainPageCache>();
    return *cache;
}

} // namespace

std::unique_ptr<PageDecoder> jetKeyDecoder(uint32_t databaseKey)
{
    return std::make_unique<JetKeyDecoder>(databaseKey);
}

const uint8_t* FileImpl::plainPage(uint32_t n, int* pin) const
{
    PlainPageCache& c = threadCache();
    int victim = -1;
    for (unsigned i = 0; i < PlainPageCache::kSlots; ++i) {
        if (c.owner[i] == serial && c.number[i] == n) {
            c.used[i] = ++c.clock;
            if (pin) {
                ++c.pins[i];
                *pin = int(i);
            }
            return c.pages.get() + i * PlainPageCache::kSlotSize;
        }
        if (c.pins[i] == 0 && (victim < 0 || c.used[i] < c.used[victim]))
            victim = int(i);
    }
    const size_t ps = fmt->pageSize;
    if (victim < 0) {
        // Every slot is held: a page to hold is copied by its holder; one only looked at goes to
        // the room past the slots, valid until the next such page.
        if (pin)
            return nullptr;
        uint8_t* out = c.pages.get() + size_t(PlainPageCache::kSlots) * PlainPageCache::kSlotSize;
        decoder->decrypt(n, data + size_t(n) * ps, out, ps, serial, c.cipher);
        return out;
    }
    uint8_t* out = c.pages.get() + size_t(victim) * PlainPageCache::kSlotSize;
    c.owner[victim] = 0; // while it is being written
    decoder->decrypt(n, data + size_t(n) * ps, out, ps, serial, c.cipher);
    c.owner[victim] = serial;
    c.number[victim] = n;
    c.used[victim] = ++c.clock;
    if (pin) {
        ++c.pins[victim];
        *pin = victim;
    }
    return out;
}

void FileImpl::unpin(int slot)
{
    PlainPageCache& c = threadCache();
    if (slot >= 0 && unsigned(slot) < PlainPageCache::kSlots && c.pins[slot] > 0)
        --c.pins[slot];
}

void FileImpl::decryptInto(uint32_t n, uint8_t* out) const
{
    PlainPageCache& c = threadCache();
    const size_t ps = fmt->pageSize;
    decoder->decrypt(n, data + size_t(n) * ps, out, ps, serial, c.cipher);
}

void wipe(void* p, size_t n)
{
    if (p && n)
        ::explicit_bzero(p, n);
}

void wipe(std::string& secret)
{
    wipe(secret.data(), secret.size());
    secret.clear();
}

} // namespace jet
