// SPDX-License-Identifier: MIT
// The Office encryption of ACE files ("Encrypt with Password"): the description Access keeps at
// 0x299 of page 0, the password's verifier and key, and the pages' decryption. Three kinds:
//
// - RC4 CryptoAPI (Access 2007): the key of a page is the SHA-1 of the salted password's hash and
//   the page's block key, cut to the key size (a 40-bit key is padded to 128 bits with zeros).
// - Standard encryption (AES with SHA-1, ECB): the salted password hashed 50000 times (none in the
//   variant some writers make without the AES flag), then for each page the hash with its block key
//   spread to the key size.
// - Agile encryption (Access 2010 and later): an XML descriptor; the password, salted and hashed
//   spinCount times, decrypts a verifier and the file's key; a page is AES-CBC under that key, its
//   IV the hash of the key data's salt and the page's block key.
//
// A page's block key is the 4 bytes at 0x3E of page 0 XOR the page number (little endian). The
// ciphers and hashes are libgcrypt's.
#include "jet/PageCipher.h"

#include <algorithm>
#include <cstring>
#include <gcrypt.h>
#include <mutex>
#include <optional>
#include <vector>

namespace jet {

namespace {

using Bytes = std::vector<uint8_t>;

// A buffer for secrets: wiped when it ends.
struct SecretBytes {
    Bytes b;
    SecretBytes() = default;
    explicit SecretBytes(size_t n) : b(n) {}
    SecretBytes(const SecretBytes&) = delete;
    SecretBytes& operator=(const SecretBytes&) = delete;
    SecretBytes(SecretBytes&& o) noexcept : b(std::move(o.b)) {}
    SecretBytes& operator=(SecretBytes&& o) noexcept
    {
        wipe(b.data(), b.size());
        b = std::move(o.b);
        return *this;
    }
    ~SecretBytes() { wipe(b.data(), b.size()); }
    uint8_t* data() { return b.data(); }
    const uint8_t* data() const { return b.data(); }
    size_t size() const { return b.size(); }
};

void initLibrary()
{
    static std::once_flag once;
    std::call_once(once, [] {
        if (!gcry_control(GCRYCTL_INITIALIZATION_FINISHED_P)) {
            gcry_check_version(nullptr);
            gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
        }
    });
}

[[noreturn]] void unsupported(const std::string& path, const std::string& why)
{
    err::raise(err::Fail,
               "The database file '" + path + "' is encrypted in a way this reader cannot read (" + why + ").");
}

// ---- the description's pieces ------------------------------------------------------------------

struct Reader {
    const uint8_t* p;
    size_t n, at = 0;
    bool ok = true;
    uint32_t u32()
    {
        if (n - at < 4 || at > n) {
            ok = false;
            return 0;
        }
        const uint32_t v = rd32(p + at);
        at += 4;
        return v;
    }
    uint16_t u16()
    {
        if (n - at < 2 || at > n) {
            ok = false;
            return 0;
        }
        const uint16_t v = rd16(p + at);
        at += 2;
        return v;
    }
    Bytes bytes(size_t k)
    {
        if (at > n || n - at < k) {
            ok = false;
            return {};
        }
        Bytes b(p + at, p + at + k);
        at += k;
        return b;
    }
};

constexpr uint32_t kFlagCryptoApi = 0x04, kFlagExternal = 0x10, kFlagAes = 0x20;
constexpr uint32_t kAlgRc4 = 0x6801, kAlgAes128 = 0x660E, kAlgAes192 = 0x660F, kAlgAes256 = 0x6610;
constexpr uint32_t kHashSha1 = 0x8004;

// The binary header and verifier of RC4 CryptoAPI and standard encryption.
struct BinaryHeader {
    enum class Kind { Rc4, Standard, StandardNoIterations } kind = Kind::Rc4;
    uint32_t keyBits = 0;
    Bytes salt, verifier, verifierHash;
    uint32_t verifierHashSize = 0;
    std::string problem;
};

BinaryHeader readBinary(Reader& r)
{
    BinaryHeader h;
    const uint32_t flags = r.u32();
    const uint32_t headerSize = r.u32();
    if (!r.ok || headerSize < 32 || headerSize > r.n - r.at) {
        h.problem = "its encryption header is damaged";
        return h;
    }
    Reader hr{r.p + r.at, headerSize};
    const uint32_t hflags = hr.u32();
    hr.u32(); // size of the extra data
    uint32_t alg = hr.u32();
    const uint32_t hash = hr.u32();
    uint32_t keyBits = hr.u32();
    hr.u32(); // provider type
    hr.u32();
    hr.u32();
    // The provider's name (UTF-16): a key size of 0 means the provider's default.
    std::u16string csp;
    while (hr.ok && hr.n - hr.at >= 2) {
        const char16_t c = char16_t(hr.u16());
        if (c == 0)
            break;
        csp += c;
    }
    r.at += headerSize;
    if (((flags | hflags) & kFlagExternal) || !((flags | hflags) & kFlagCryptoApi)) {
        h.problem = "an external or unknown encryption provider";
        return h;
    }
    if (alg == 0)
        alg = (hflags & kFlagAes) ? kAlgAes128 : kAlgRc4;
    if (hash != 0 && hash != kHashSha1) {
        h.problem = "a hash other than SHA-1";
        return h;
    }
    const bool aes = alg == kAlgAes128 || alg == kAlgAes192 || alg == kAlgAes256;
    if (!aes && alg != kAlgRc4) {
        h.problem = "an unknown cipher";
        return h;
    }
    if (keyBits == 0) {
        if (aes) {
            keyBits = alg == kAlgAes128 ? 128 : alg == kAlgAes192 ? 192 : 256;
        } else {
            std::string name;
            for (char16_t c : csp)
                name += c < 0x80 ? char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c) : '?';
            keyBits = name.empty() || name.find(" base ") != std::string::npos ? 40 : 128;
        }
    }
    if (aes) {
        const uint32_t want = alg == kAlgAes128 ? 128 : alg == kAlgAes192 ? 192 : 256;
        if (keyBits != want) {
            h.problem = "an AES key size that does not match its cipher";
            return h;
        }
        h.kind =
            ((flags | hflags) & kFlagAes) ? BinaryHeader::Kind::Standard : BinaryHeader::Kind::StandardNoIterations;
    } else {
        if (keyBits < 40 || keyBits > 160 || keyBits % 8 != 0) {
            h.problem = "an RC4 key size of " + std::to_string(keyBits) + " bits";
            return h;
        }
        h.kind = BinaryHeader::Kind::Rc4;
    }
    h.keyBits = keyBits;
    // The verifier.
    const uint32_t saltSize = r.u32();
    if (!r.ok || saltSize != 16) {
        h.problem = "its password verifier is damaged";
        return h;
    }
    h.salt = r.bytes(16);
    h.verifier = r.bytes(16);
    h.verifierHashSize = r.u32();
    h.verifierHash = r.bytes(aes ? 32 : 20);
    if (!r.ok || h.verifierHashSize != 20) {
        h.problem = "its password verifier is damaged";
        return h;
    }
    return h;
}

// The agile descriptor's two elements: the key data and the password's key encryptor.
struct AgileParams {
    int cipherAlgo = 0, cipherMode = 0; // libgcrypt's
    int hashAlgo = 0;
    std::string cipherName, hashName;
    uint32_t keyBits = 0, blockSize = 0, hashSize = 0, spinCount = 0;
    Bytes salt;
    Bytes verifierInput, verifierValue, keyValue; // the key encryptor's only
};

// The attributes of the first element of that local name (any namespace prefix), or nothing.
std::optional<std::vector<std::pair<std::string, std::string>>> element(std::string_view xml, std::string_view name)
{
    size_t at = 0;
    while ((at = xml.find('<', at)) != std::string_view::npos) {
        ++at;
        size_t e = at;
        while (e < xml.size() && !std::strchr(" \t\r\n/>", xml[e]))
            ++e;
        std::string_view tag = xml.substr(at, e - at);
        if (const size_t colon = tag.find(':'); colon != std::string_view::npos)
            tag.remove_prefix(colon + 1);
        if (tag != name)
            continue;
        std::vector<std::pair<std::string, std::string>> attrs;
        size_t i = e;
        for (;;) {
            while (i < xml.size() && std::strchr(" \t\r\n", xml[i]))
                ++i;
            if (i >= xml.size() || xml[i] == '>' || xml[i] == '/')
                return attrs;
            const size_t ns = i;
            while (i < xml.size() && !std::strchr(" \t\r\n=/>", xml[i]))
                ++i;
            std::string key(xml.substr(ns, i - ns));
            while (i < xml.size() && std::strchr(" \t\r\n", xml[i]))
                ++i;
            if (i >= xml.size() || xml[i] != '=')
                return std::nullopt;
            ++i;
            while (i < xml.size() && std::strchr(" \t\r\n", xml[i]))
                ++i;
            if (i >= xml.size() || (xml[i] != '"' && xml[i] != '\''))
                return std::nullopt;
            const char quote = xml[i++];
            const size_t close = xml.find(quote, i);
            if (close == std::string_view::npos)
                return std::nullopt;
            std::string value(xml.substr(i, close - i));
            i = close + 1;
            if (const size_t colon = key.find(':'); colon != std::string::npos)
                key.erase(0, colon + 1);
            attrs.emplace_back(std::move(key), std::move(value));
        }
    }
    return std::nullopt;
}

std::optional<Bytes> base64(std::string_view s)
{
    Bytes out;
    uint32_t acc = 0;
    int bits = 0;
    size_t pad = 0;
    for (char c : s) {
        int v;
        if (c >= 'A' && c <= 'Z')
            v = c - 'A';
        else if (c >= 'a' && c <= 'z')
            v = c - 'a' + 26;
        else if (c >= '0' && c <= '9')
            v = c - '0' + 52;
        else if (c == '+')
            v = 62;
        else if (c == '/')
            v = 63;
        else if (c == '=') {
            ++pad;
            continue;
        } else if (c == ' ' || c == '\r' || c == '\n' || c == '\t')
            continue;
        else
            return std::nullopt;
        if (pad)
            return std::nullopt;
        acc = (acc << 6) | uint32_t(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(uint8_t(acc >> bits));
        }
    }
    return out;
}

bool number(const std::string& s, uint32_t& out)
{
    if (s.empty() || s.size() > 9 || !std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    out = uint32_t(std::stoul(s));
    return true;
}

int hashOf(const std::string& name, std::string& shown)
{
    struct Hash {
        const char* name;
        const char* shown;
        int algo;
    };
    static const Hash hashes[] = {{"SHA1", "SHA-1", GCRY_MD_SHA1},
                                  {"SHA256", "SHA-256", GCRY_MD_SHA256},
                                  {"SHA384", "SHA-384", GCRY_MD_SHA384},
                                  {"SHA512", "SHA-512", GCRY_MD_SHA512},
                                  {"MD5", "MD5", GCRY_MD_MD5}};
    for (const Hash& h : hashes)
        if (name == h.name) {
            shown = h.shown;
            return h.algo;
        }
    return 0;
}

// One element's parameters; the problem when they cannot be used.
std::string readParams(const std::vector<std::pair<std::string, std::string>>& attrs, bool encryptor, AgileParams& p)
{
    auto get = [&](const char* k) -> const std::string* {
        for (const auto& [key, value] : attrs)
            if (key == k)
                return &value;
        return nullptr;
    };
    const std::string *cipher = get("cipherAlgorithm"), *chaining = get("cipherChaining"), *hash = get("hashAlgorithm"),
                      *keyBits = get("keyBits"), *blockSize = get("blockSize"), *hashSize = get("hashSize"),
                      *saltSize = get("saltSize"), *salt = get("saltValue");
    if (!cipher || !chaining || !hash || !keyBits || !blockSize || !hashSize || !saltSize || !salt)
        return "its encryption descriptor lacks a setting";
    uint32_t saltLen = 0;
    if (!number(*keyBits, p.keyBits) || !number(*blockSize, p.blockSize) || !number(*hashSize, p.hashSize) ||
        !number(*saltSize, saltLen))
        return "its encryption descriptor has a bad number";
    if (*cipher != "AES")
        return "the cipher " + *cipher;
    if (p.keyBits != 128 && p.keyBits != 192 && p.keyBits != 256)
        return "an AES key of " + std::to_string(p.keyBits) + " bits";
    if (p.blockSize != 16)
        return "an AES block of " + std::to_string(p.blockSize) + " bytes";
    p.cipherAlgo = p.keyBits == 128 ? GCRY_CIPHER_AES128 : p.keyBits == 192 ? GCRY_CIPHER_AES192 : GCRY_CIPHER_AES256;
    p.cipherName = "AES-" + std::to_string(p.keyBits);
    if (*chaining != "ChainingModeCBC")
        return "the chaining " + *chaining;
    p.cipherMode = GCRY_CIPHER_MODE_CBC;
    p.hashAlgo = hashOf(*hash, p.hashName);
    if (!p.hashAlgo)
        return "the hash " + *hash;
    if (p.hashSize != gcry_md_get_algo_dlen(p.hashAlgo))
        return "a hash size that does not match " + p.hashName;
    auto s = base64(*salt);
    if (!s || s->size() != saltLen || saltLen < 1 || saltLen > 65536)
        return "its encryption descriptor has a bad salt";
    p.salt = std::move(*s);
    if (!encryptor)
        return {};
    const std::string* spin = get("spinCount");
    if (!spin || !number(*spin, p.spinCount) || p.spinCount > 10000000)
        return "its encryption descriptor has a bad spin count";
    for (auto [k, out] :
         {std::pair{"encryptedVerifierHashInput", &p.verifierInput},
          std::pair{"encryptedVerifierHashValue", &p.verifierValue}, std::pair{"encryptedKeyValue", &p.keyValue}}) {
        const std::string* v = get(k);
        auto b = v ? base64(*v) : std::nullopt;
        if (!b || b->empty() || b->size() % p.blockSize != 0)
            return "its encryption descriptor has a bad password verifier";
        *out = std::move(*b);
    }
    if (p.verifierValue.size() < p.hashSize || p.keyValue.size() < 32)
        return "its encryption descriptor has a bad password verifier";
    return {};
}

struct Agile {
    AgileParams keyData, encryptor;
    std::string problem;
};

Agile readAgile(Reader& r)
{
    Agile a;
    if (r.u32() != 0x40 || !r.ok) {
        a.problem = "its encryption descriptor is damaged";
        return a;
    }
    const std::string_view xml(reinterpret_cast<const char*>(r.p + r.at), r.n - r.at);
    const auto keyData = element(xml, "keyData");
    const auto encryptedKey = element(xml, "encryptedKey");
    const auto keyEncryptor = element(xml, "keyEncryptor");
    if (!keyData || !encryptedKey) {
        a.problem = "its encryption descriptor is damaged";
        return a;
    }
    if (keyEncryptor) {
        for (const auto& [k, v] : *keyEncryptor)
            if (k == "uri" && v != "http://schemas.microsoft.com/office/2006/keyEncryptor/password") {
                a.problem = "a key encryptor other than a password (a certificate)";
                return a;
            }
    }
    a.problem = readParams(*keyData, false, a.keyData);
    if (a.problem.empty())
        a.problem = readParams(*encryptedKey, true, a.encryptor);
    if (a.problem.empty() && a.keyData.keyBits > a.encryptor.keyValue.size() * 8)
        a.problem = "its encryption descriptor has a bad key";
    return a;
}

// ---- hashing and ciphers --------------------------------------------------------------------------

class Hash {
public:
    explicit Hash(int algo)
    {
        initLibrary();
        if (gcry_md_open(&h, algo, 0) != 0)
            err::raise(err::OutOfMemory, "Out of memory.");
        len = gcry_md_get_algo_dlen(algo);
    }
    ~Hash() { gcry_md_close(h); }
    Hash(const Hash&) = delete;
    Hash& operator=(const Hash&) = delete;
    Hash& add(const void* p, size_t n)
    {
        gcry_md_write(h, p, n);
        return *this;
    }
    Hash& add(const Bytes& b) { return add(b.data(), b.size()); }
    Hash& add(const SecretBytes& b) { return add(b.data(), b.size()); }
    // The digest into out (len bytes), and the hash made ready for the next.
    void finish(uint8_t* out)
    {
        std::memcpy(out, gcry_md_read(h, 0), len);
        gcry_md_reset(h);
    }
    SecretBytes finish()
    {
        SecretBytes out(len);
        finish(out.data());
        return out;
    }
    size_t size() const { return len; }
private:
    gcry_md_hd_t h = nullptr;
    size_t len = 0;
};

// Bytes cut or padded (with `pad`) to n.
SecretBytes fit(const SecretBytes& b, size_t n, uint8_t pad)
{
    SecretBytes out(n);
    std::memset(out.data(), pad, n);
    std::memcpy(out.data(), b.data(), std::min(n, b.size()));
    return out;
}

void blockKey(uint32_t encodingKey, uint32_t n, uint8_t out[4])
{
    const uint32_t k = encodingKey ^ n;
    std::memcpy(out, &k, 4);
}

class Cipher {
public:
    Cipher(int algo, int mode)
    {
        initLibrary();
        if (gcry_cipher_open(&h, algo, mode, 0) != 0)
            err::raise(err::OutOfMemory, "Out of memory.");
    }
    ~Cipher() { gcry_cipher_close(h); }
    Cipher(const Cipher&) = delete;
    Cipher& operator=(const Cipher&) = delete;
    void key(const uint8_t* k, size_t n) { gcry_cipher_setkey(h, k, n); }
    void iv(const uint8_t* v, size_t n) { gcry_cipher_setiv(h, v, n); }
    void decrypt(uint8_t* p, size_t n) { gcry_cipher_decrypt(h, p, n, nullptr, 0); }
private:
    gcry_cipher_hd_t h = nullptr;
};

// The calling thread's handle for this file's cipher, opened (and keyed, when `key` is given) the
// first time.
gcry_cipher_hd_t threadHandle(ThreadCipher& tc, uint64_t serial, int algo, int mode, const SecretBytes* key)
{
    if (tc.owner != serial || !tc.handle) {
        tc.close();
        gcry_cipher_hd_t h = nullptr;
        if (gcry_cipher_open(&h, algo, mode, 0) != 0)
            err::raise(err::OutOfMemory, "Out of memory.");
        if (key)
            gcry_cipher_setkey(h, key->data(), key->size());
        tc.handle = h;
        tc.owner = serial;
    }
    return static_cast<gcry_cipher_hd_t>(tc.handle);
}

// ---- the decoders ---------------------------------------------------------------------------------

class Rc4Decoder final : public PageDecoder {
public:
    Rc4Decoder(SecretBytes base, size_t keyBytes, uint32_t encodingKey)
        : base(std::move(base)), keyBytes(keyBytes), encodingKey(encodingKey)
    {
    }
    // The key of one block: the hash of the password's and the block key, cut to the key size; a
    // 40-bit key is used as 128 bits, padded with zeros.
    static SecretBytes key(const SecretBytes& base, size_t keyBytes, const uint8_t block[4])
    {
        Hash h(GCRY_MD_SHA1);
        SecretBytes k = fit(h.add(base).add(block, 4).finish(), keyBytes, 0);
        return keyBytes == 5 ? fit(k, 16, 0) : std::move(k);
    }
    void decrypt(uint32_t n, const uint8_t* in, uint8_t* out, size_t size, uint64_t serial,
                 ThreadCipher& tc) const override
    {
        uint8_t block[4];
        blockKey(encodingKey, n, block);
        const SecretBytes k = key(base, keyBytes, block);
        gcry_cipher_hd_t h = threadHandle(tc, serial, GCRY_CIPHER_ARCFOUR, GCRY_CIPHER_MODE_STREAM, nullptr);
        gcry_cipher_setkey(h, k.data(), k.size());
        gcry_cipher_decrypt(h, out, size, in, size);
    }
private:
    SecretBytes base;
    size_t keyBytes;
    uint32_t encodingKey;
};

class StandardDecoder final : public PageDecoder {
public:
    StandardDecoder(SecretBytes iterated, size_t keyBytes, int algo, uint32_t encodingKey)
        : iterated(std::move(iterated)), keyBytes(keyBytes), algo(algo), encodingKey(encodingKey)
    {
    }
    // The key of one block: the iterated hash with the block key, spread over two hashes of its
    // bytes XOR 0x36 and 0x5C, cut to the key size.
    static SecretBytes key(const SecretBytes& iterated, size_t keyBytes, const uint8_t block[4])
    {
        Hash h(GCRY_MD_SHA1);
        const SecretBytes final = h.add(iterated).add(block, 4).finish();
        SecretBytes x(64), out(40);
        for (int round = 0; round < 2; ++round) {
            std::memset(x.data(), round ? 0x5C : 0x36, 64);
            for (size_t i = 0; i < final.size(); ++i)
                x.data()[i] ^= final.data()[i];
            h.add(x).finish(out.data() + 20 * round);
        }
        return fit(out, keyBytes, 0);
    }
    void decrypt(uint32_t n, const uint8_t* in, uint8_t* out, size_t size, uint64_t serial,
                 ThreadCipher& tc) const override
    {
        uint8_t block[4];
        blockKey(encodingKey, n, block);
        const SecretBytes k = key(iterated, keyBytes, block);
        gcry_cipher_hd_t h = threadHandle(tc, serial, algo, GCRY_CIPHER_MODE_ECB, nullptr);
        gcry_cipher_setkey(h, k.data(), k.size());
        gcry_cipher_decrypt(h, out, size & ~size_t(15), in, size & ~size_t(15));
        std::memcpy(out + (size & ~size_t(15)), in + (size & ~size_t(15)), size & 15);
    }
private:
    SecretBytes iterated;
    size_t keyBytes;
    int algo;
    uint32_t encodingKey;
};

class AgileDecoder final : public PageDecoder {
public:
    AgileDecoder(SecretBytes key, const AgileParams& data, uint32_t encodingKey)
        : key(std::move(key)), salt(data.salt), blockSize(data.blockSize), hashAlgo(data.hashAlgo),
          algo(data.cipherAlgo), encodingKey(encodingKey)
    {
    }
    void decrypt(uint32_t n, const uint8_t* in, uint8_t* out, size_t size, uint64_t serial,
                 ThreadCipher& tc) const override
    {
        uint8_t block[4];
        blockKey(encodingKey, n, block);
        // The IV: the hash of the key data's salt and the block key, cut to the block size.
        uint8_t digest[64];
        uint8_t iv[64];
        gcry_buffer_t parts[2] = {};
        parts[0].data = const_cast<uint8_t*>(salt.data());
        parts[0].len = salt.size();
        parts[1].data = block;
        parts[1].len = 4;
        gcry_md_hash_buffers(hashAlgo, 0, digest, parts, 2);
        const size_t dlen = gcry_md_get_algo_dlen(hashAlgo);
        std::memset(iv, 0x36, sizeof iv);
        std::memcpy(iv, digest, std::min<size_t>(dlen, blockSize));
        gcry_cipher_hd_t h = threadHandle(tc, serial, algo, GCRY_CIPHER_MODE_CBC, &key);
        gcry_cipher_setiv(h, iv, blockSize);
        const size_t whole = size / blockSize * blockSize;
        gcry_cipher_decrypt(h, out, whole, in, whole);
        std::memcpy(out + whole, in + whole, size - whole);
    }
private:
    SecretBytes key;
    Bytes salt;
    size_t blockSize;
    int hashAlgo, algo;
    uint32_t encodingKey;
};

// The password as Office hashes it: UTF-16LE, at most 255 code units. Bad UTF-8 bytes count as
// U+FFFD.
SecretBytes utf16(std::string_view s)
{
    SecretBytes out(2 * s.size() + 2);
    size_t k = 0, units = 0;
    auto put = [&](uint32_t u) {
        out.data()[k++] = uint8_t(u);
        out.data()[k++] = uint8_t(u >> 8);
        ++units;
    };
    for (size_t i = 0; i < s.size() && units < 255;) {
        const uint8_t c = uint8_t(s[i]);
        uint32_t cp = 0xFFFD;
        size_t len = 1;
        if (c < 0x80)
            cp = c;
        else if ((c & 0xE0) == 0xC0)
            len = 2, cp = c & 0x1F;
        else if ((c & 0xF0) == 0xE0)
            len = 3, cp = c & 0x0F;
        else if ((c & 0xF8) == 0xF0)
            len = 4, cp = c & 0x07;
        if (len > 1) {
            if (i + len > s.size()) {
                cp = 0xFFFD, len = 1;
            } else {
                for (size_t j = 1; j < len; ++j) {
                    if ((uint8_t(s[i + j]) & 0xC0) != 0x80) {
                        cp = 0xFFFD, len = 1;
                        break;
                    }
                    cp = (cp << 6) | (uint8_t(s[i + j]) & 0x3F);
                }
            }
        }
        i += len;
        if (cp >= 0x10000 && cp <= 0x10FFFF) {
            if (units + 2 > 255)
                break;
            cp -= 0x10000;
            put(0xD800 + (cp >> 10));
            put(0xDC00 + (cp & 0x3FF));
        } else {
            put(cp > 0x10FFFF ? 0xFFFD : cp);
        }
    }
    wipe(out.data() + k, out.size() - k);
    out.b.resize(k);
    return out;
}

// H(salt + password), then H(iterator + hash) `spins` times.
SecretBytes spin(int algo, const Bytes& salt, const SecretBytes& password, uint32_t spins)
{
    Hash h(algo);
    SecretBytes x = h.add(salt).add(password).finish();
    uint8_t it[4];
    for (uint32_t i = 0; i < spins; ++i) {
        std::memcpy(it, &i, 4);
        h.add(it, 4).add(x).finish(x.data());
    }
    return x;
}

bool same(const uint8_t* a, const uint8_t* b, size_t n)
{
    uint8_t d = 0;
    for (size_t i = 0; i < n; ++i)
        d |= uint8_t(a[i] ^ b[i]);
    return d == 0;
}

[[noreturn]] void badPassword() { err::raise(err::BadPassword, err::badPassword()); }

std::unique_ptr<PageDecoder> unlockBinary(const BinaryHeader& h, uint32_t encodingKey, const SecretBytes& password)
{
    const uint8_t block0[4] = {0, 0, 0, 0};
    const size_t keyBytes = h.keyBits / 8;
    if (h.kind == BinaryHeader::Kind::Rc4) {
        Hash hash(GCRY_MD_SHA1);
        SecretBytes base = hash.add(h.salt).add(password).finish();
        const SecretBytes k = Rc4Decoder::key(base, keyBytes, block0);
        Cipher c(GCRY_CIPHER_ARCFOUR, GCRY_CIPHER_MODE_STREAM);
        c.key(k.data(), k.size());
        SecretBytes v(36);
        std::memcpy(v.data(), h.verifier.data(), 16);
        std::memcpy(v.data() + 16, h.verifierHash.data(), 20);
        c.decrypt(v.data(), 36); // one stream: the verifier, then its hash
        uint8_t check[20];
        gcry_md_hash_buffer(GCRY_MD_SHA1, check, v.data(), 16);
        if (!same(check, v.data() + 16, 20))
            badPassword();
        return std::make_unique<Rc4Decoder>(std::move(base), keyBytes, encodingKey);
    }
    const int algo = h.keyBits == 128 ? GCRY_CIPHER_AES128 : h.keyBits == 192 ? GCRY_CIPHER_AES192 : GCRY_CIPHER_AES256;
    SecretBytes iterated = spin(GCRY_MD_SHA1, h.salt, password, h.kind == BinaryHeader::Kind::Standard ? 50000 : 0);
    const SecretBytes k = StandardDecoder::key(iterated, keyBytes, block0);
    Cipher c(algo, GCRY_CIPHER_MODE_ECB);
    c.key(k.data(), k.size());
    SecretBytes v(48);
    std::memcpy(v.data(), h.verifier.data(), 16);
    std::memcpy(v.data() + 16, h.verifierHash.data(), 32);
    c.decrypt(v.data(), 48);
    uint8_t check[20];
    gcry_md_hash_buffer(GCRY_MD_SHA1, check, v.data(), 16);
    if (!same(check, v.data() + 16, 20))
        badPassword();
    return std::make_unique<StandardDecoder>(std::move(iterated), keyBytes, algo, encodingKey);
}

std::unique_ptr<PageDecoder> unlockAgile(const Agile& a, uint32_t encodingKey, const SecretBytes& password)
{
    const AgileParams& e = a.encryptor;
    static const uint8_t kVerifierInput[8] = {0xfe, 0xa7, 0xd2, 0x76, 0x3b, 0x4b, 0x9e, 0x79};
    static const uint8_t kVerifierValue[8] = {0xd7, 0xaa, 0x0f, 0x6d, 0x30, 0x61, 0x34, 0x4e};
    static const uint8_t kKeyValue[8] = {0x14, 0x6e, 0x0b, 0xe7, 0xab, 0xac, 0xd0, 0xd6};
    const SecretBytes spun = spin(e.hashAlgo, e.salt, password, e.spinCount);
    Hash h(e.hashAlgo);
    Cipher c(e.cipherAlgo, GCRY_CIPHER_MODE_CBC);
    SecretBytes salt(e.salt.size());
    std::memcpy(salt.data(), e.salt.data(), e.salt.size());
    const SecretBytes ivBytes = fit(salt, e.blockSize, 0x36);
    // Decrypts one of the encryptor's values with the key its block gives.
    auto open = [&](const uint8_t block[8], const Bytes& value) {
        const SecretBytes k = fit(h.add(spun).add(block, 8).finish(), e.keyBits / 8, 0x36);
        SecretBytes out(value.size());
        std::memcpy(out.data(), value.data(), value.size());
        c.key(k.data(), k.size());
        c.iv(ivBytes.data(), ivBytes.size());
        c.decrypt(out.data(), out.size());
        return out;
    };
    const SecretBytes input = open(kVerifierInput, e.verifierInput);
    const SecretBytes value = open(kVerifierValue, e.verifierValue);
    SecretBytes check(h.size());
    h.add(input.data(), std::min(input.size(), e.salt.size())).finish(check.data());
    if (!same(check.data(), value.data(), h.size()))
        badPassword();
    const SecretBytes keyValue = open(kKeyValue, e.keyValue);
    SecretBytes key = fit(keyValue, a.keyData.keyBits / 8, 0);
    return std::make_unique<AgileDecoder>(std::move(key), a.keyData, encodingKey);
}

} // namespace

OfficeEncryption describeOffice(std::string_view d)
{
    initLibrary();
    OfficeEncryption out;
    Reader r{reinterpret_cast<const uint8_t*>(d.data()), d.size()};
    const uint16_t major = r.u16(), minor = r.u16();
    if (!r.ok) {
        out.problem = "its encryption description is damaged";
        return out;
    }
    if (major == 4 && minor == 4) {
        const Agile a = readAgile(r);
        out.problem = a.problem;
        if (a.problem.empty())
            out.name = "Office agile encryption, " + a.keyData.cipherName + ", " + a.keyData.hashName;
    } else if (minor == 2 && major >= 2 && major <= 4) {
        const BinaryHeader h = readBinary(r);
        out.problem = h.problem;
        if (h.problem.empty())
            out.name = h.kind == BinaryHeader::Kind::Rc4
                ? "Office RC4 CryptoAPI, " + std::to_string(h.keyBits) + "-bit"
                : "Office standard encryption, AES-" + std::to_string(h.keyBits) + ", SHA-1";
    } else if (major == 1 && minor == 1) {
        out.problem = "Office binary RC4 encryption";
    } else if (minor == 3 && (major == 3 || major == 4)) {
        out.problem = "extensible encryption";
    } else {
        out.problem = "an encryption of version " + std::to_string(major) + "." + std::to_string(minor);
    }
    return out;
}

std::unique_ptr<PageDecoder> unlockOffice(std::string_view d, uint32_t encodingKey, std::string_view password,
                                          const std::string& path)
{
    initLibrary();
    if (password.empty()) // the password is asked for first, whatever the kind
        badPassword();
    const OfficeEncryption kind = describeOffice(d);
    if (!kind.problem.empty())
        unsupported(path, kind.problem);
    const SecretBytes pw = utf16(password);
    Reader r{reinterpret_cast<const uint8_t*>(d.data()), d.size()};
    const uint16_t major = r.u16(), minor = r.u16();
    if (major == 4 && minor == 4)
        return unlockAgile(readAgile(r), encodingKey, pw);
    return unlockBinary(readBinary(r), encodingKey, pw);
}

} // namespace jet
