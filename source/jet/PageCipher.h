// SPDX-License-Identifier: MIT
// Page decryption: the RC4 of the header mask and of a Jet database key, and the pages of encrypted
// files as each thread reads them. Engine internals; not part of the public API.
#pragma once

#include "jet/Internal.h"

namespace jet {

// The RC4 key that masks the database definition page.
constexpr uint8_t kHeaderKey[4] = {0xC7, 0xDA, 0x39, 0x6B};

// RC4 over [data, data + n) in place.
void rc4(const uint8_t* key, size_t keyLen, uint8_t* data, size_t n);

// Refuses a file whose pages this reader cannot decrypt.
void checkEncryption(const FileImpl& f);

} // namespace jet
