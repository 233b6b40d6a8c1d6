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

} // namespace

// The pages of encrypted files a thread decrypted last; the least recently used one that no
// HeldPage holds makes room. Only its thread reads pages into it; a holder on another thread (a
// reader handed over) lets its slot go with an atomic count, and keeps the cache while it holds one.
struct PlainPageCache {
    static constexpr unsigned kSlots = FileImpl::kPlainPages;
    static constexpr size_t kSlotSize = 4096; // the largest page size
    uint64_t owner[kSlots] = {};              // FileImpl::serial; 0 = empty
    uint32_t number[kSlots] = {};
    uint64_t used[kSlots] = {};
    std::atomic<uint32_t> pins[kSlots] = {}; // HeldPages holding the slot
    uint64_t clock = 0;
    std::unique_ptr<uint8_t[]> pages{new uint8_t[(kSlots + 1) * kSlotSize]}; // and one past them, see page()
    ThreadCipher cipher;

    // Page n of f, decrypted: from its slot, or into the least recently used free one. With `pin`,
    // the slot is held and null means every slot is held; without, a page finds room past the slots
    // when none is free (valid until the next such page).
    const uint8_t* page(const FileImpl& f, uint32_t n, int* pin)
    {
        int victim = -1;
        for (unsigned i = 0; i < kSlots; ++i) {
            if (owner[i] == f.serial && number[i] == n) {
                used[i] = ++clock;
                if (pin) {
                    pins[i].fetch_add(1, std::memory_order_relaxed);
                    *pin = int(i);
                }
                return pages.get() + i * kSlotSize;
            }
            // A slot let go on another thread is free once this one sees it so, after that thread's
            // last look at its bytes.
            if (pins[i].load(std::memory_order_acquire) == 0 && (victim < 0 || used[i] < used[victim]))
                victim = int(i);
        }
        const size_t ps = f.fmt->pageSize;
        if (victim < 0) {
            if (pin)
                return nullptr;
            uint8_t* out = pages.get() + size_t(kSlots) * kSlotSize;
            f.decoder->decrypt(n, f.data + size_t(n) * ps, out, ps, f.serial, cipher);
            return out;
        }
        uint8_t* out = pages.get() + size_t(victim) * kSlotSize;
        owner[victim] = 0; // while it is being written
        f.decoder->decrypt(n, f.data + size_t(n) * ps, out, ps, f.serial, cipher);
        owner[victim] = f.serial;
        number[victim] = n;
        used[victim] = ++clock;
        if (pin) {
            pins[victim].fetch_add(1, std::memory_order_relaxed);
            *pin = victim;
        }
        return out;
    }
};

namespace {

std::shared_ptr<PlainPageCache>& threadCache()
{
    thread_local std::shared_ptr<PlainPageCache> cache;
    if (!cache)
        cache = std::make_shared<PlainPageCache>();
    return cache;
}

} // namespace

std::unique_ptr<PageDecoder> jetKeyDecoder(uint32_t databaseKey)
{
    return std::make_unique<JetKeyDecoder>(databaseKey);
}

const uint8_t* FileImpl::plainPage(uint32_t n) const { return threadCache()->page(*this, n, nullptr); }

const uint8_t* FileImpl::pinPage(uint32_t n, int& slot, std::shared_ptr<PlainPageCache>& cache) const
{
    const std::shared_ptr<PlainPageCache>& mine = threadCache();
    const uint8_t* p = mine->page(*this, n, &slot);
    if (p)
        cache = mine;
    return p;
}

void FileImpl::unpin(PlainPageCache& cache, int slot)
{
    if (slot >= 0 && unsigned(slot) < PlainPageCache::kSlots)
        cache.pins[slot].fetch_sub(1, std::memory_order_release);
}

void FileImpl::decryptInto(uint32_t n, uint8_t* out) const
{
    decoder->decrypt(n, data + size_t(n) * fmt->pageSize, out, fmt->pageSize, serial, threadCache()->cipher);
}

void HeldPage::holdDecrypted(const FileImpl& f, uint32_t n)
{
    p = f.pinPage(n, slot, cache);
    if (p)
        return;
    slot = -1;
    // Every slot of this thread's cache is held: a page of its own.
    const size_t ps = f.fmt->pageSize;
    if (copySize < ps) {
        copy = std::make_unique<uint8_t[]>(ps);
        copySize = ps;
    }
    f.decryptInto(n, copy.get());
    p = copy.get();
}

void HeldPage::letGo()
{
    FileImpl::unpin(*cache, slot);
    slot = -1;
    cache.reset();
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
