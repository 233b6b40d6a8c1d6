// SPDX-License-Identifier: MIT
// The stored form of an attachment's file (the FileData column of its items): a 4-byte flag (0 plain,
// 1 deflate-compressed in a zlib stream) and the 4-byte length of the content once inflated, then the
// content. The content starts with a header of its own (its length, which counts itself, a constant,
// the length of the file's extension and the extension in UCS-2), and the file's bytes follow it.
#include "jet/Internal.h"

#include <zlib.h>

namespace jet {

namespace {

constexpr uint32_t kPlain = 0;
constexpr uint32_t kDeflated = 1;
constexpr size_t kWrapper = 8;
constexpr size_t kLeastHeader = 12; // header length, constant, extension length
// No attachment holds more than a long value can: whatever a length claims, no more is inflated.
constexpr uint32_t kMostContent = kLongValueLength;

[[noreturn]] void damaged(const std::string& what)
{
    err::raise(err::Fail, "The attachment is damaged: " + what + ".");
}

// Deflate packs at most about 1032 bytes into one.
constexpr uint64_t kMostRatio = 1032;

std::string inflated(const uint8_t* p, size_t n, uint32_t length)
{
    if (length > uint64_t(n) * kMostRatio + 64)
        damaged("its length is out of range");
    std::string out(length, '\0');
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        damaged("it cannot be inflated");
    z.next_in = const_cast<Bytef*>(p);
    z.avail_in = uInt(std::min<size_t>(n, UINT32_MAX));
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(length);
    const int rc = inflate(&z, Z_FINISH);
    const size_t got = z.total_out;
    inflateEnd(&z);
    if (rc == Z_BUF_ERROR && z.avail_out == 0)
        damaged("it holds more than its length says");
    if (rc != Z_STREAM_END)
        damaged("its compressed bytes are broken");
    if (got != length)
        damaged("it holds less than its length says");
    return out;
}

} // namespace

std::string attachmentBytes(std::string_view fileData)
{
    const auto* p = reinterpret_cast<const uint8_t*>(fileData.data());
    const size_t n = fileData.size();
    if (n < kWrapper)
        damaged("it is cut short");
    const uint32_t flag = rd32(p), length = rd32(p + 4);
    if (length > kMostContent)
        damaged("its length is out of range");
    std::string content;
    if (flag == kPlain) {
        if (length > n - kWrapper)
            damaged("it is cut short");
        content.assign(fileData.substr(kWrapper, length));
    } else if (flag == kDeflated) {
        content = inflated(p + kWrapper, n - kWrapper, length);
    } else {
        damaged("its kind (" + std::to_string(flag) + ") is unknown");
    }
    if (content.size() < kLeastHeader)
        damaged("its header is cut short");
    const uint32_t header = rd32(reinterpret_cast<const uint8_t*>(content.data()));
    if (header < kLeastHeader || header > content.size())
        damaged("its header length is out of range");
    content.erase(0, header);
    return content;
}

} // namespace jet
