// SPDX-License-Identifier: MIT
#include "ui/instance/handover_message.h"

#include <cstring>

namespace cut_ui {
namespace {

// Every message opens with these four bytes, and the decoder rejects a stream whose leading bytes
// differ.
constexpr char kMagic[4] = {'O', 'C', 'H', 'O'};
constexpr unsigned char kVersion = 1;

void PutU32(std::string& out, std::uint32_t v) {
    // Writes the lowest byte first. For example, 0x00000102 becomes 02 01 00 00.
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFFu));
}

std::uint32_t GetU32(std::string_view bytes, std::size_t at) {
    std::uint32_t v = 0;
    // Reads the four bytes back, starting with the highest so the last shift leaves the first byte
    // lowest. The caller must ensure four bytes exist at `at`.
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    return v;
}

// Only a leading slash counts as absolute.
bool IsAbsolute(std::string_view p) { return !p.empty() && p.front() == '/'; }

bool HasNul(std::string_view p) { return p.find('\0') != std::string_view::npos; }

// Checks the part of a field that has arrived so far.
bool FieldOk(std::string_view part, bool isFolder) {
    // Running the check on a partial field lets the decoder reject a bad message before the rest
    // of it arrives.
    if (HasNul(part)) return false;
    // A folder is absolute or absent; this shows on its first byte already.
    if (isFolder && !part.empty() && part.front() != '/') return false;
    return true;
}

}  // namespace

// The checks match the decoder's, so a non-empty result always decodes as Complete.
std::string EncodeHandover(const HandoverRequest& request) {
    const std::string& folder = request.workingFolder;
    const std::string& path = request.jobPath;
    if (path.empty() || path.size() > kHandoverMaxField || folder.size() > kHandoverMaxField) return {};
    if (HasNul(path) || !FieldOk(folder, true)) return {};
    if (!IsAbsolute(path) && folder.empty()) return {};
    // Example: folder "/h" and path "a" give 4 magic bytes, the version, 02 00 00 00, "/h", 01 00
    // 00 00 and "a", for 16 bytes in all.
    std::string out(kMagic, sizeof kMagic);
    out.push_back(static_cast<char>(kVersion));
    PutU32(out, static_cast<std::uint32_t>(folder.size()));
    out += folder;
    PutU32(out, static_cast<std::uint32_t>(path.size()));
    out += path;
    return out;
}

HandoverDecode DecodeHandover(std::string_view bytes, HandoverRequest& out, std::size_t& consumed) {
    consumed = 0;
    // Only the bytes seen so far are compared. A two-byte input "OC" therefore passes and later
    // gives NeedMore, while "OX" is already Invalid.
    const std::size_t magicSeen = bytes.size() < sizeof kMagic ? bytes.size() : sizeof kMagic;
    if (std::memcmp(bytes.data(), kMagic, magicSeen) != 0) return HandoverDecode::Invalid;
    if (bytes.size() < 5) return HandoverDecode::NeedMore;
    if (static_cast<unsigned char>(bytes[4]) != kVersion) return HandoverDecode::Invalid;
    if (bytes.size() < 9) return HandoverDecode::NeedMore;

    // The folder bytes start at offset 9, after the magic, the version and the folder length.
    std::size_t at = 9;
    const std::uint32_t folderLen = GetU32(bytes, 5);
    if (folderLen > kHandoverMaxField) return HandoverDecode::Invalid;
    // substr clamps to what has arrived, so a partial folder is still checked and a first byte
    // other than '/' is Invalid at once.
    const std::string_view folderPart = bytes.substr(at, folderLen);
    if (!FieldOk(folderPart, true)) return HandoverDecode::Invalid;
    // `at` is 9 and the size is at least 9 here, so the subtraction cannot wrap.
    if (bytes.size() - at < folderLen) return HandoverDecode::NeedMore;
    at += folderLen;

    if (bytes.size() - at < 4) return HandoverDecode::NeedMore;
    const std::uint32_t pathLen = GetU32(bytes, at);
    at += 4;
    // A zero-length path is refused, as the encoder never produces one.
    if (pathLen == 0 || pathLen > kHandoverMaxField) return HandoverDecode::Invalid;
    const std::string_view pathPart = bytes.substr(at, pathLen);
    if (!FieldOk(pathPart, false)) return HandoverDecode::Invalid;
    // A relative path needs the sender's folder to mean anything.
    if (folderLen == 0 && !pathPart.empty() && !IsAbsolute(pathPart)) return HandoverDecode::Invalid;
    // The relative-path check just above needs only the path's first byte, so it can reject before
    // the whole path arrives.
    if (bytes.size() - at < pathLen) return HandoverDecode::NeedMore;
    at += pathLen;

    // `out` is written only on Complete. consumed ends as 13 + folderLen + pathLen, e.g. 16 for
    // the earlier example.
    out.workingFolder.assign(folderPart);
    out.jobPath.assign(pathPart);
    consumed = at;
    return HandoverDecode::Complete;
}

std::string ResolveHandoverPath(const HandoverRequest& request) {
    // Example: folder "/home/u" with path "jobs/a.plt" gives "/home/u/jobs/a.plt". A folder that
    // already ends in '/' gets no second slash.
    if (IsAbsolute(request.jobPath)) return request.jobPath;
    std::string folder = request.workingFolder;
    if (folder.empty()) return request.jobPath;
    if (folder.back() != '/') folder.push_back('/');
    return folder + request.jobPath;
}

}  // namespace cut_ui
