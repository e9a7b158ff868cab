// SPDX-License-Identifier: MIT
#include "cutjob/cut_job.h"

#include <array>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <system_error>

#include <locale.h>

namespace cut_core {

namespace {

constexpr std::string_view kNoText{};
constexpr size_t npos = std::string_view::npos;

// First position of each key's quoted name in `text` (npos when absent), in
// one walk from quote to quote: every quote may start a name, as in a plain
// search, and long path data is passed over at memchr's speed. A path object
// or a whole job is walked once instead of once per key.
template <size_t N>
std::array<size_t, N> FindKeys(std::string_view text, const std::array<std::string_view, N>& keys) {
    static_assert(N <= 32, "one bit a key");
    std::array<size_t, N> at;
    at.fill(npos);
    // The keys a quote may start, by the character after it (an empty key's
    // name is two quotes), so most quotes are passed over at one lookup.
    std::array<std::uint32_t, 256> byFirst{};
    for (size_t k = 0; k < N; ++k) {
        const char first = keys[k].empty() ? '"' : keys[k].front();
        byFirst[static_cast<unsigned char>(first)] |= std::uint32_t{1} << k;
    }
    std::uint32_t missing = N == 32 ? ~std::uint32_t{0} : (std::uint32_t{1} << N) - 1;
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    for (const char* q = begin; missing != 0 && end - q >= 2; ++q) {
        q = static_cast<const char*>(std::memchr(q, '"', static_cast<size_t>(end - q) - 1));
        if (!q) break;
        for (std::uint32_t hits = byFirst[static_cast<unsigned char>(q[1])] & missing; hits != 0; hits &= hits - 1) {
            const size_t k = static_cast<size_t>(std::countr_zero(hits));
            const std::string_view key = keys[k];
            if (static_cast<size_t>(end - q) < key.size() + 2 || q[key.size() + 1] != '"' ||
                std::memcmp(q + 1, key.data(), key.size()) != 0) {
                continue;
            }
            at[k] = static_cast<size_t>(q - begin);
            missing &= ~(std::uint32_t{1} << k);
        }
    }
    return at;
}

size_t FindKey(std::string_view text, std::string_view key) { return FindKeys<1>(text, {key})[0]; }

// Position just after the first ':' that follows the key's name found at
// `at`, or npos.
size_t ColonAfter(std::string_view text, size_t at, std::string_view key) {
    if (at == npos) return npos;
    size_t colon = text.find(':', at + key.size() + 2);
    if (colon == npos) return npos;
    return colon + 1;
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

size_t SkipSpace(std::string_view text, size_t pos) {
    while (pos < text.size() && IsSpace(text[pos])) ++pos;
    return pos;
}

char EscapedChar(char n) {
    switch (n) {
        case '"': return '"';
        case '/': return '/';
        case '\\': return '\\';
        case 'b': return '\b';
        case 'f': return '\f';
        case 'n': return '\n';
        case 'r': return '\r';
        case 't': return '\t';
        default: return 0;
    }
}

// Path data runs to tens of megabytes with hardly a backslash: copy the runs
// between backslashes whole instead of a character at a time.
std::string Unescape(std::string_view raw) {
    std::string out;
    out.reserve(raw.size());
    const char* const data = raw.data();
    const size_t n = raw.size();
    size_t i = 0;
    while (i < n) {
        const void* hit = std::memchr(data + i, '\\', n - i);
        const size_t slash = hit ? static_cast<size_t>(static_cast<const char*>(hit) - data) : n;
        out.append(data + i, slash - i);
        if (slash >= n) break;
        if (slash + 1 >= n) {
            out.push_back('\\');  // a trailing lone backslash stays
            break;
        }
        const char next = data[slash + 1];
        if (const char rep = EscapedChar(next)) {
            out.push_back(rep);
        } else {
            // Unknown pairs, \u included, stay as written.
            out.push_back('\\');
            out.push_back(next);
        }
        i = slash + 2;
    }
    return out;
}

// Collects a quoted string whose opening quote is at `open`, stopping at
// `limit`. Returns the end (index of the closing quote) or npos. A backslash
// takes the next character with it, so a quote closes the string exactly when
// an even number of backslashes stands right before it; jumping from quote to
// quote keeps long strings cheap.
size_t CollectQuoted(std::string_view text, size_t open, size_t limit, std::string_view& raw) {
    const char* const data = text.data();
    size_t i = open + 1;
    while (i < limit) {
        const void* hit = std::memchr(data + i, '"', limit - i);
        if (!hit) return npos;
        const size_t quote = static_cast<size_t>(static_cast<const char*>(hit) - data);
        size_t slashes = 0;
        while (quote - slashes > open + 1 && data[quote - slashes - 1] == '\\') ++slashes;
        if (slashes % 2 == 0) {
            raw = text.substr(open + 1, quote - open - 1);
            return quote;
        }
        i = quote + 1;
    }
    return npos;
}

// From the '{' at `open`, the index of its matching '}' or npos. Counts only,
// so nesting depth costs nothing; hops between braces, as the objects of a job
// are mostly long path texts without any.
size_t MatchBrace(std::string_view text, size_t open) {
    const char* const data = text.data();
    const size_t n = text.size();
    auto next = [&](char c, size_t from) -> size_t {
        if (from >= n) return n;
        const void* hit = std::memchr(data + from, c, n - from);
        return hit ? static_cast<size_t>(static_cast<const char*>(hit) - data) : n;
    };
    size_t depth = 0;
    size_t nextOpen = next('{', open);
    size_t nextClose = next('}', open);
    while (nextOpen < n || nextClose < n) {
        if (nextOpen < nextClose) {
            ++depth;
            nextOpen = next('{', nextOpen + 1);
        } else {
            if (--depth == 0) return nextClose;
            nextClose = next('}', nextClose + 1);
        }
    }
    return npos;
}

// The user's locale must not turn "2.5" into 2: convert under the C locale.
#if defined(_WIN32)
double StrtodC(const char* s, char** end) {
    static _locale_t loc = _create_locale(LC_NUMERIC, "C");
    return _strtod_l(s, end, loc);
}
#else
double StrtodC(const char* s, char** end) {
    static locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return strtod_l(s, end, loc);
}
#endif

bool IsNumberChar(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '+' || c == '-' ||
           c == '.' || c == '(' || c == ')' || c == '_';
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

}  // namespace

namespace {

// Each reader takes the position of its key's name (npos: absent).


std::string StringAt(std::string_view text, size_t at, std::string_view key) {
    size_t pos = ColonAfter(text, at, key);
    if (pos == npos) return {};
    size_t open = text.find('"', pos);
    if (open == npos) return {};
    std::string_view raw;
    if (CollectQuoted(text, open, text.size(), raw) == npos) return {};
    return Unescape(raw);
}

double NumberAt(std::string_view text, size_t at, std::string_view key, double def) {
    size_t pos = ColonAfter(text, at, key);
    if (pos == npos) return def;
    pos = SkipSpace(text, pos);
    size_t end = pos;
    while (end < text.size() && IsNumberChar(text[end])) ++end;
    if (end == pos) return def;
    // strtod needs a terminated copy; only characters a number can hold are copied.
    std::string buf(text.substr(pos, end - pos));
    char* stop = nullptr;
    double v = StrtodC(buf.c_str(), &stop);
    if (stop == buf.c_str()) return def;
    return v;
}

bool BoolAt(std::string_view text, size_t at, std::string_view key, bool def) {
    size_t pos = ColonAfter(text, at, key);
    if (pos == npos) return def;
    std::string_view rest = text.substr(SkipSpace(text, pos));
    if (rest.substr(0, 4) == "true") return true;
    if (rest.substr(0, 5) == "false") return false;
    return def;
}

std::vector<std::string_view> ObjectArrayAt(std::string_view text, size_t at, std::string_view key) {
    std::vector<std::string_view> out;
    if (at == npos) return out;
    size_t bracket = text.find('[', at + key.size() + 2);
    if (bracket == npos) return out;
    size_t i = bracket + 1;
    while (i < text.size()) {
        size_t next = text.find_first_of("{]", i);
        if (next == npos || text[next] == ']') break;
        size_t close = MatchBrace(text, next);
        if (close == npos) break;  // an unclosed object ends the array
        out.push_back(text.substr(next, close - next + 1));
        i = close + 1;
    }
    return out;
}

std::string_view ObjectAt(std::string_view text, size_t at, std::string_view key) {
    if (at == npos) return kNoText;
    size_t open = text.find('{', at + key.size() + 2);
    if (open == npos) return kNoText;
    size_t close = MatchBrace(text, open);
    if (close == npos) return kNoText;
    return text.substr(open, close - open + 1);
}

std::vector<std::string> StringListAt(std::string_view text, size_t at, std::string_view key) {
    std::vector<std::string> out;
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
        size_t end = CollectQuoted(text, i, close, raw);
        if (end == npos) break;
        out.push_back(Unescape(raw));
        i = end + 1;
    }
    return out;
}

CutJobPath ReadPath(std::string_view obj) {
    static constexpr std::array<std::string_view, 5> kKeys{"id", "d", "strokeColor", "dashArray", "cut"};
    const std::array<size_t, 5> at = FindKeys(obj, kKeys);
    CutJobPath p;
    p.id = StringAt(obj, at[0], kKeys[0]);
    p.d = StringAt(obj, at[1], kKeys[1]);
    p.strokeColor = StringAt(obj, at[2], kKeys[2]);
    p.dashArray = StringAt(obj, at[3], kKeys[3]);
    p.cut = BoolAt(obj, at[4], kKeys[4], true);
    p.dashed = !p.dashArray.empty();
    return p;
}

std::vector<CutJobPath> ReadPaths(std::string_view text, size_t at, std::string_view key) {
    std::vector<CutJobPath> out;
    for (std::string_view obj : ObjectArrayAt(text, at, key)) {
        CutJobPath p = ReadPath(obj);
        if (!p.d.empty()) out.push_back(std::move(p));
    }
    return out;
}

std::int32_t SegmentsFrom(double v) {
    // Truncate toward zero, at least 1; NaN and out-of-range values must not
    // reach the integer conversion.
    if (!(v >= 1.0)) return 1;
    if (v >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(v);
}

}  // namespace

namespace cutjob_scan {

std::string ReadString(std::string_view text, std::string_view key) { return StringAt(text, FindKey(text, key), key); }

double ReadNumber(std::string_view text, std::string_view key, double def) {
    return NumberAt(text, FindKey(text, key), key, def);
}

bool ReadBool(std::string_view text, std::string_view key, bool def) {
    return BoolAt(text, FindKey(text, key), key, def);
}

std::vector<std::string_view> ReadObjectArray(std::string_view text, std::string_view key) {
    return ObjectArrayAt(text, FindKey(text, key), key);
}

std::string_view ReadObject(std::string_view text, std::string_view key) {
    return ObjectAt(text, FindKey(text, key), key);
}

std::vector<std::string> ReadStringList(std::string_view text, std::string_view key) {
    return StringListAt(text, FindKey(text, key), key);
}

}  // namespace cutjob_scan

namespace {

// A file cut short while it was written (a half-saved job) ends before its
// top-level object closes; cutting its first paths as if they were the whole
// job would be a failure reported as success. Strings are skipped, so a brace
// in a document name does not count.
bool EndsBeforeTopLevelCloses(std::string_view t) {
    const size_t open = t.find('{');
    if (open == npos) return true;
    size_t depth = 0;
    for (size_t i = open; i < t.size(); ++i) {
        const char c = t[i];
        if (c == '"') {
            // Strings (the long path data) are passed over from quote to quote.
            std::string_view raw;
            i = CollectQuoted(t, i, t.size(), raw);
            if (i == npos) return true;  // ends inside a string
        } else if (c == '{' || c == '[') {
            ++depth;
        } else if (c == '}' || c == ']') {
            if (--depth == 0) return false;
        }
    }
    return true;
}

}  // namespace

CutJob ParseCutJobText(std::string text) {
    CutJob job;
    job.text = std::move(text);
    const std::string_view t = job.text;

    // Every top-level value is read from its key's first occurrence anywhere
    // in the text; one walk finds them all.
    enum Key { kSchema, kSchemaName, kMode, kPaths, kPagePaths, kColors, kScanArea, kSource, kDocumentName, kUnit,
               kDisplayUnit, kLanguage, kKeyCount };
    static constexpr std::array<std::string_view, kKeyCount> kKeys{
        "schema", "ormelcut.cutjob.v1", "mode", "paths", "pagePaths", "colors", "scanArea", "source", "documentName",
        "unit", "displayUnit", "language"};
    const std::array<size_t, kKeyCount> at = FindKeys(t, kKeys);
    auto text_of = [&](Key k) { return StringAt(t, at[k], kKeys[k]); };

    if (at[kSchema] == npos || at[kSchemaName] == npos) {
        job.error = "unsupported or missing cutjob schema";
        return job;
    }
    if (EndsBeforeTopLevelCloses(t)) {
        job.error = "cutjob is truncated";
        return job;
    }

    job.mode = text_of(kMode);
    job.isScanAndCut = EqualsIgnoreCase(job.mode, "ScanAndCut");

    job.paths = ReadPaths(t, at[kPaths], kKeys[kPaths]);
    job.pagePaths = ReadPaths(t, at[kPagePaths], kKeys[kPagePaths]);

    for (std::string_view obj : ObjectArrayAt(t, at[kColors], kKeys[kColors])) {
        CutJobColor c;
        c.color = cutjob_scan::ReadString(obj, "color");
        c.tool = cutjob_scan::ReadString(obj, "tool");
        if (c.tool.empty()) c.tool = "default";
        c.pathIds = cutjob_scan::ReadStringList(obj, "pathIds");
        if (!c.color.empty() && !c.pathIds.empty()) job.colors.push_back(std::move(c));
    }

    std::string_view area = ObjectAt(t, at[kScanArea], kKeys[kScanArea]);
    if (!area.empty()) {
        ScanArea& s = job.scanArea;
        s.left = cutjob_scan::ReadNumber(area, "left", 0.0);
        s.top = cutjob_scan::ReadNumber(area, "top", 0.0);
        s.right = cutjob_scan::ReadNumber(area, "right", 0.0);
        s.bottom = cutjob_scan::ReadNumber(area, "bottom", 0.0);
        s.segments = SegmentsFrom(cutjob_scan::ReadNumber(area, "segments", 1.0));
        s.valid = s.right > s.left && s.bottom > s.top;
    }

    if (job.paths.empty()) {
        job.error = "cutjob has no paths";
        return job;
    }
    if (job.isScanAndCut) {
        if (!job.scanArea.valid) {
            job.error = "ScanAndCut job missing valid scanArea";
            return job;
        }
        if (job.pagePaths.empty()) {
            job.error = "ScanAndCut job missing pagePaths";
            return job;
        }
    }

    job.schema = text_of(kSchema);
    job.source = text_of(kSource);
    job.documentName = text_of(kDocumentName);
    job.unit = text_of(kUnit);
    if (job.unit.empty()) job.unit = "mm";
    job.displayUnit = text_of(kDisplayUnit);
    if (job.displayUnit.empty()) job.displayUnit = job.unit;
    job.language = text_of(kLanguage);

    job.pathCount = job.paths.size();
    job.ok = true;
    return job;
}

CutJob LoadCutJob(const std::string& path) {
    std::error_code ec;
    std::filesystem::path p(path);
    std::FILE* f = nullptr;
    // A folder opens on some systems but holds no job.
    if (!path.empty() && !std::filesystem::is_directory(p, ec)) f = std::fopen(p.c_str(), "rb");
    if (!f) {
        CutJob job;
        job.error = "cannot open job file";
        return job;
    }
    std::string text;
    // Sized once from the file's length, so a large job is read straight into
    // place instead of through repeated regrowth; the length is only a hint
    // (pipes have none, a file may change while read), the loop below takes
    // whatever is really there.
    const std::uintmax_t hint = std::filesystem::file_size(p, ec);
    if (!ec && hint > 0 && hint < text.max_size()) {
        text.resize(static_cast<size_t>(hint));
        text.resize(std::fread(text.data(), 1, text.size(), f));
    }
    if (!std::ferror(f)) {
        char buf[1 << 16];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    }
    bool readError = std::ferror(f) != 0;
    std::fclose(f);
    if (readError) {
        CutJob job;
        job.error = "cannot open job file";
        return job;
    }
    return ParseCutJobText(std::move(text));
}

const std::vector<CutJobPath>& SelectCutJobPaths(const CutJob& job, bool dieCutterMode) {
    return dieCutterMode && !job.pagePaths.empty() ? job.pagePaths : job.paths;
}

}  // namespace cut_core
