// SPDX-License-Identifier: MIT
// Page decryption: the RC4 of the header mask and of a Jet database key, the Office encryption of
// ACE files, and the pages of encrypted files as each thread reads them. Engine internals; not
// part of the public API.
#pragma once

#include "jet/Internal.h"

#include <memory>
#include <string>
#include <string_view>

namespace jet {

// The RC4 key that masks the database definition page.
constexpr uint8_t kHeaderKey[4] = {0xC7, 0xDA, 0x39, 0x6B};

// RC4 over [data, data + n) in place.
void rc4(const uint8_t* key, size_t keyLen, uint8_t* data, size_t n);

// A cipher of the calling thread's own, kept with its decrypted pages (a cipher handle is used by
// one thread at a time). Opened by a decoder on its first page, closed with the thread.
struct ThreadCipher {
    uint64_t owner = 0;     // FileImpl::serial of the decoder that opened it; 0: none
    void* handle = nullptr; // the library's cipher handle
    ThreadCipher() = default;
    ThreadCipher(const ThreadCipher&) = delete;
    ThreadCipher& operator=(const ThreadCipher&) = delete;
    ~ThreadCipher();
    void close();
};

// Decrypts the pages of one file: every page after the first, each on its own.
class PageDecoder {
public:
    virtual ~PageDecoder() = default;
    // Page n, of `size` bytes, from `in` to `out`. `cipher` is the calling thread's own.
    virtual void decrypt(uint32_t n, const uint8_t* in, uint8_t* out, size_t size, uint64_t serial,
                         ThreadCipher& cipher) const = 0;
};

// A Jet 3 or Jet 4 file encrypted with its database key: RC4 keyed by the key XOR the page number.
std::unique_ptr<PageDecoder> jetKeyDecoder(uint32_t databaseKey);

// The Office encryption of an ACE file, as its description (the bytes after the length at 0x299 of
// page 0) tells it.
struct OfficeEncryption {
    std::string name;    // "Office agile encryption, AES-256, SHA-512", ...; empty when unknown
    std::string problem; // why it cannot be read (an unknown cipher, a damaged description); or empty
};
OfficeEncryption describeOffice(std::string_view description);

// Checks the password against the description's verifier and derives the key: the decoder of the
// file's pages. Throws BadPassword for a wrong password (an empty one included) and Fail, naming the
// file, when the description cannot be used. `encodingKey` is the 4 bytes at 0x3E of page 0.
std::unique_ptr<PageDecoder> unlockOffice(std::string_view description, uint32_t encodingKey, std::string_view password,
                                          const std::string& path);

// Overwrites memory that held a secret, in a way the compiler keeps.
void wipe(void* p, size_t n);

} // namespace jet
