// SPDX-License-Identifier: MIT
// The scanner skips through long texts with memchr; the plain character-by-
// character rules below are the oracle it must agree with on every input.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "cutjob/cut_job.h"

namespace {

using namespace cut_core;
// This is the not-found value that the oracle readers return and compare against.
constexpr size_t npos = std::string_view::npos;

std::string PlainUnescape(std::string_view raw) {
    std::string out;
    for (size_t i = 0; i < raw.size(); ++i) {
        char c = raw[i];
        if (c != '\\' || i + 1 >= raw.size()) {
            out.push_back(c);
            continue;
        }
        char n = raw[i + 1];
        char rep = 0;
        switch (n) {
            case '"': rep = '"'; break;
            case '/': rep = '/'; break;
            case '\\': rep = '\\'; break;
            case 'b': rep = '\b'; break;
            case 'f': rep = '\f'; break;
            case 'n': rep = '\n'; break;
            case 'r': rep = '\r'; break;
            case 't': rep = '\t'; break;
            default: break;
        }
        if (rep) {
            out.push_back(rep);
        } else {
            out.push_back(c);
            out.push_back(n);
        }
        ++i;
    }
    return out;
}

// A backslash skips itself and the next character, so an escaped quote never closes the string.
// The function returns the closing quote's index with raw set to the content, or npos if limit is
// reached first.
size_t PlainCollectQuoted(std::string_view text, size_t open, size_t limit, std::string_view& raw) {
    size_t i = open + 1;
    while (i < limit) {
        if (text[i] == '\\') {
            // This step can jump past limit, and the loop test then ends the scan with npos.
            i += 2;
            continue;
        }
        if (text[i] == '"') {
            raw = text.substr(open + 1, i - open - 1);
            return i;
        }
        ++i;
    }
    return npos;
}

// Braces are counted with no regard for strings, so a brace inside a quoted value shifts the
// depth. The first brace that brings the depth back to zero closes the object.
size_t PlainMatchBrace(std::string_view text, size_t open) {
    size_t depth = 0;
    for (size_t i = open; i < text.size(); ++i) {
        if (text[i] == '{') {
            ++depth;
        } else if (text[i] == '}') {
            if (--depth == 0) return i;
        }
    }
    return npos;
}

// Keys are searched as quoted text, so "k" does not match inside "kk". It can still match a quoted
// "k" anywhere, including inside a value.
std::string Needle(std::string_view key) { return "\"" + std::string(key) + "\""; }

// The key's first occurrence is used, then the next colon, then the next quote wherever it lies.
// For "k":12,"next":"z" this yields "next". Any missing step gives an empty result.
std::string PlainReadString(std::string_view text, std::string_view key) {
    size_t at = text.find(Needle(key));
    if (at == npos) return {};
    // at + key.size() + 2 is just past the key's closing quote.
    size_t colon = text.find(':', at + key.size() + 2);
    if (colon == npos) return {};
    size_t open = text.find('"', colon + 1);
    if (open == npos) return {};
    std::string_view raw;
    if (PlainCollectQuoted(text, open, text.size(), raw) == npos) return {};
    return PlainUnescape(raw);
}

// Returns everything from the first '{' after the key through its matching brace, or empty when
// the object never closes.
std::string_view PlainReadObject(std::string_view text, std::string_view key) {
    size_t at = text.find(Needle(key));
    if (at == npos) return {};
    size_t open = text.find('{', at + key.size() + 2);
    if (open == npos) return {};
    size_t close = PlainMatchBrace(text, open);
    if (close == npos) return {};
    return text.substr(open, close - open + 1);
}

// Collects objects until a ']' is met between them. An unclosed object ends the list but keeps the
// objects already closed.
std::vector<std::string_view> PlainReadObjectArray(std::string_view text, std::string_view key) {
    std::vector<std::string_view> out;
    size_t at = text.find(Needle(key));
    if (at == npos) return out;
    size_t bracket = text.find('[', at + key.size() + 2);
    if (bracket == npos) return out;
    size_t i = bracket + 1;
    while (i < text.size()) {
        size_t next = text.find_first_of("{]", i);
        if (next == npos || text[next] == ']') break;
        size_t close = PlainMatchBrace(text, next);
        if (close == npos) break;
        out.push_back(text.substr(next, close - next + 1));
        i = close + 1;
    }
    return out;
}

// The list ends at the first ']' after '[', even one inside a quoted item. Numbers, null and other
// unquoted items are skipped. A quoted item still open at the bracket ends the list.
std::vector<std::string> PlainReadStringList(std::string_view text, std::string_view key) {
    std::vector<std::string> out;
    size_t at = text.find(Needle(key));
    if (at == npos) return out;
    size_t open = text.find('[', at + key.size() + 2);
    if (open == npos) return out;
    size_t close = text.find(']', open + 1);
    if (close == npos) return out;
    size_t i = open + 1;
    while (i < close) {
        if (text[i] != '"') {
            ++i;
            continue;
        }
        std::string_view raw;
        size_t end = PlainCollectQuoted(text, i, close, raw);
        if (end == npos) break;
        out.push_back(PlainUnescape(raw));
        i = end + 1;
    }
    return out;
}

// Texts made mostly of the characters the scanner treats specially, so that
// backslash runs before quotes, escapes at the very end and unbalanced braces
// all come up often.
std::string RandomText(std::mt19937& rng, size_t size) {
    // The explicit '\0' entry makes sizeof count 21 characters, so NUL bytes appear too.
    // Backslashes are 3 of the 21 and quotes are 2.
    static const char kAlphabet[] = {'\\', '\\', '\\', '"', '"', '{', '}', '[', ']', ':', 'n',
                                     'u',  't',  '/',  'd', 'k', ' ', ',', 'M', '0', '\0'};
    std::string s(size, ' ');
    for (char& c : s) c = kAlphabet[rng() % sizeof kAlphabet];
    return s;
}

TEST(CutJobScanOracle, RandomTextsReadLikeThePlainRules) {
    // A fixed seed gives every run the same 4000 texts, so a failure reproduces.
    std::mt19937 rng(20261213);
    for (int round = 0; round < 4000; ++round) {
        const std::string body = RandomText(rng, rng() % 200);
        // Put the keys in often, at random places.
        std::string text = body;
        for (const char* key : {"\"d\":\"", "\"k\":[", "\"k\":{"}) {
            // Each opener is inserted with probability one half, at any position, even inside
            // another opener or a string.
            if (rng() % 2) text.insert(rng() % (text.size() + 1), key);
        }
        for (const char* key : {"d", "k"}) {
            // On failure, SCOPED_TRACE prints the round, the key and the whole text.
            SCOPED_TRACE(testing::Message() << "round " << round << " key " << key << " text " << text);
            EXPECT_EQ(cutjob_scan::ReadString(text, key), PlainReadString(text, key));
            EXPECT_EQ(cutjob_scan::ReadObject(text, key), PlainReadObject(text, key));
            EXPECT_EQ(cutjob_scan::ReadObjectArray(text, key), PlainReadObjectArray(text, key));
            EXPECT_EQ(cutjob_scan::ReadStringList(text, key), PlainReadStringList(text, key));
        }
    }
}

TEST(CutJobScanOracle, BackslashRunsBeforeAQuote) {
    // An even run leaves the quote closing the string, an odd run escapes it.
    for (int run = 0; run <= 7; ++run) {
        const std::string text = "\"d\":\"a" + std::string(static_cast<size_t>(run), '\\') + "\"b\"c";
        SCOPED_TRACE(run);
        EXPECT_EQ(cutjob_scan::ReadString(text, "d"), PlainReadString(text, "d"));
    }
    // The two backslashes decode to one, and the quote after them then ends the value.
    EXPECT_EQ(cutjob_scan::ReadString(R"("d":"a\\")", "d"), "a\\");
    EXPECT_EQ(cutjob_scan::ReadString(R"("d":"a\"b")", "d"), "a\"b");
    // A backslash at the very end leaves the string open.
    EXPECT_EQ(cutjob_scan::ReadString("\"d\":\"a\\", "d"), "");
    // A list stops at its bracket even where an escape would run past it.
    EXPECT_EQ(cutjob_scan::ReadStringList(R"("k":["a\"],"b"])", "k"), PlainReadStringList(R"("k":["a\"],"b"])", "k"));
}

TEST(CutJobScanOracle, LongPathDataKeepsEveryByteAndEscape) {
    // Megabytes of path data with escapes spread through it, as a job file
    // from a real document holds.
    std::mt19937 rng(7);
    std::string raw;
    std::string expected;
    const char* const pieces[][2] = {{"\\n", "\n"}, {"\\\"", "\""},  {"\\\\", "\\"}, {"\\/", "/"},
                                     {"\\u0041", "\\u0041"}, {"\\q", "\\q"}, {"\\t", "\t"}};
    while (raw.size() < 3'000'000) {
        const std::string run(rng() % 5000, 'L');
        raw += run;
        expected += run;
        const auto& p = pieces[rng() % 7];
        raw += p[0];
        expected += p[1];
    }
    const std::string text = R"({"schema":"ormelcut.cutjob.v1","paths":[{"id":"p","d":")" + raw + R"(","cut":true}]})";
    CutJob job = ParseCutJobText(text);
    ASSERT_TRUE(job.ok) << job.error;
    ASSERT_EQ(job.paths.size(), 1u);
    // EXPECT_TRUE on == keeps a failure from printing both multi-megabyte strings.
    EXPECT_TRUE(job.paths[0].d == expected);
    EXPECT_EQ(job.paths[0].id, "p");
}

}  // namespace
