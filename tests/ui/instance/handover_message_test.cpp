// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "ui/instance/handover_message.h"

namespace {

using cut_ui::DecodeHandover;
using cut_ui::EncodeHandover;
using cut_ui::HandoverDecode;
using cut_ui::HandoverRequest;
using cut_ui::kHandoverMaxField;

// Little-endian, lowest byte first, so 4 becomes "\x04\0\0\0".
std::string U32(std::uint32_t v) {
    std::string s;
    for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    return s;
}

// A message assembled by hand, so the tests do not trust the encoder.
std::string Raw(const std::string& folder, const std::string& path, char version = 1, const std::string& magic = "OCHO") {
    // The layout is a 4-byte magic and one version byte, then the folder and then the path, each
    // preceded by its little-endian 4-byte length.
    return magic + std::string(1, version) + U32(static_cast<std::uint32_t>(folder.size())) + folder +
           U32(static_cast<std::uint32_t>(path.size())) + path;
}

// Lets cases that need only the verdict leave out the out-parameters. The decoded request and the
// byte count are copied out whatever the verdict.
HandoverDecode Decode(const std::string& bytes, HandoverRequest* out = nullptr, std::size_t* used = nullptr) {
    HandoverRequest r;
    std::size_t n = 0;
    const HandoverDecode d = DecodeHandover(bytes, r, n);
    if (out) *out = r;
    if (used) *used = n;
    return d;
}

TEST(HandoverMessage, RoundTripsTheLayoutAndArrivesInAnyPieces) {
    // The cases cover an empty folder with an absolute path, spaces, ".." and non-ASCII text in a
    // relative path, and both fields at the cap. The folder is limit-1 slashes plus "d", which is
    // exactly kHandoverMaxField bytes.
    const HandoverRequest cases[] = {
        {"/home/ana/jobs", "sign.cutjob.json"},
        {"", "/srv/jobs/a.json"},
        {"/", "../x y/标志（1）.json"},
        {std::string(kHandoverMaxField - 1, '/') + "d", std::string(kHandoverMaxField, 'p')},
    };
    for (const HandoverRequest& c : cases) {
        const std::string bytes = EncodeHandover(c);
        ASSERT_EQ(bytes, Raw(c.workingFolder, c.jobPath)) << c.jobPath.substr(0, 40);
        HandoverRequest back;
        std::size_t used = 0;
        // The start of a following message is appended. This checks that decoding stops at the end
        // of the first message and that `used` counts only that message's bytes.
        ASSERT_EQ(Decode(bytes + "OCHO\x01", &back, &used), HandoverDecode::Complete);
        EXPECT_EQ(used, bytes.size());
        EXPECT_EQ(back.workingFolder, c.workingFolder);
        EXPECT_EQ(back.jobPath, c.jobPath);
        // The socket may hand the bytes over one at a time.
        if (bytes.size() < 200) {
            // Every strict prefix, including the empty one, must give NeedMore rather than
            // Invalid, because a valid message may arrive a byte at a time.
            for (std::size_t cut = 0; cut < bytes.size(); ++cut)
                EXPECT_EQ(Decode(bytes.substr(0, cut)), HandoverDecode::NeedMore) << cut;
        }
    }
}

TEST(HandoverMessage, RefusesWhatCannotBeAPath) {
    // One byte over the field cap.
    const std::string huge(kHandoverMaxField + 1, 'a');
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"wrong magic", Raw("/tmp", "a.json", 1, "OCH0")},
        {"wrong magic, first byte", "X"},
        {"unknown version", Raw("/tmp", "a.json", 2)},
        {"folder over the cap", Raw(huge, "/a.json")},
        {"path over the cap", Raw("/tmp", "/" + huge)},
        {"length field far over the cap", "OCHO\x01" + U32(0xFFFFFFFFu)},
        {"empty path", Raw("/tmp", "")},
        {"relative folder", Raw("tmp", "a.json")},
        {"relative path without folder", Raw("", "a.json")},
        {"NUL in path", Raw("/tmp", std::string("a\0b.json", 8))},
        {"NUL in folder", Raw(std::string("/t\0p", 4), "a.json")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Decode(c.bytes), HandoverDecode::Invalid) << c.what;
        // Refused as soon as the fault has arrived, not only at the end.
        if (c.bytes.size() > 20) {
            // In each case longer than 20 bytes the offending byte or length arrives before the
            // last byte. So the message without its last byte must already be Invalid and not
            // NeedMore. For example, "relative folder" is 22 bytes, and "tmp" is complete after
            // 12.
            EXPECT_EQ(Decode(c.bytes.substr(0, c.bytes.size() - 1)), HandoverDecode::Invalid) << c.what;
        }
    }
    // The encoder refuses the same requests instead of sending them.
    const HandoverRequest unsendable[] = {
        {"/tmp", ""}, {"", "a.json"}, {"tmp", "a.json"}, {"/tmp", huge}, {huge, "/a"}, {"/tmp", std::string("a\0b", 3)},
    };
    // An empty string marks a refused request. A sendable message is never empty, since it always
    // starts with the magic.
    for (const HandoverRequest& r : unsendable) EXPECT_EQ(EncodeHandover(r), "") << r.workingFolder.substr(0, 10);
}

TEST(HandoverMessage, RelativePathsMeanTheSendersFolder) {
    const struct {
        HandoverRequest request;
        const char* resolved;
    } cases[] = {
        {{"/home/ana/jobs", "sign.json"}, "/home/ana/jobs/sign.json"},
        {{"/home/ana/jobs/", "sub/sign.json"}, "/home/ana/jobs/sub/sign.json"},
        {{"/home/ana/jobs", "../sign.json"}, "/home/ana/jobs/../sign.json"},
        {{"/", "sign.json"}, "/sign.json"},
        {{"/home/ana/jobs", "/abs/sign.json"}, "/abs/sign.json"},
    };
    // A relative path is joined to the folder with one separator, and ".." is kept as written. An
    // absolute path ignores the folder.
    for (const auto& c : cases) EXPECT_EQ(cut_ui::ResolveHandoverPath(c.request), c.resolved);
}

}  // namespace
