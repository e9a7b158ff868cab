#include "cutjob/cut_job.h"

#include <cerrno>
#include <cmath>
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

std::string Needle(std::string_view key) {
    std::string n;
    n.reserve(key.size() + 2);
    n.push_back('"');
    n.append(key);
    n.push_back('"');
    return n;
}

// Position just after the first ':' that follows the key's needle, or npos.
size_t AfterColon(std::string_view text, std::string_view key) {
    size_t at = text.find(Needle(key));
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

CutJobPath ReadPath(std::string_view obj) {
    CutJobPath p;
    p.id = cutjob_scan::ReadString(obj, "id");
    p.d = cutjob_scan::ReadString(obj, "d");
    p.strokeColor = cutjob_scan::ReadString(obj, "strokeColor");
    p.dashArray = cutjob_scan::ReadString(obj, "dashArray");
    p.cut = cutjob_scan::ReadBool(obj, "cut", true);
    p.dashed = !p.dashArray.empty();
    return p;
}

std::vector<CutJobPath> ReadPaths(std::string_view text, std::string_view key) {
    std::vector<CutJobPath> out;
    for (std::string_view obj : cutjob_scan::ReadObjectArray(text, key)) {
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

std::string ReadString(std::string_view text, std::string_view key) {
    size_t pos = AfterColon(text, key);
    if (pos == npos) return {};
    size_t open = text.find('"', pos);
    if (open == npos) return {};
    std::string_view raw;
    if (CollectQuoted(text, open, text.size(), raw) == npos) return {};
    return Unescape(raw);
}

double ReadNumber(std::string_view text, std::string_view key, double def) {
    size_t pos = AfterColon(text, key);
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

bool ReadBool(std::string_view text, std::string_view key, bool def) {
    size_t pos = AfterColon(text, key);
    if (pos == npos) return def;
    std::string_view rest = text.substr(SkipSpace(text, pos));
    if (rest.substr(0, 4) == "true") return true;
    if (rest.substr(0, 5) == "false") return false;
    return def;
}

std::vector<std::string_view> ReadObjectArray(std::string_view text, std::string_view key) {
    std::vector<std::string_view> out;
    size_t at = text.find(Needle(key));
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

std::string_view ReadObject(std::string_view text, std::string_view key) {
    size_t at = text.find(Needle(key));
    if (at == npos) return kNoText;
    size_t open = text.find('{', at + key.size() + 2);
    if (open == npos) return kNoText;
    size_t close = MatchBrace(text, open);
    if (close == npos) return kNoText;
    return text.substr(open, close - open + 1);
}

std::vector<std::string> ReadStringList(std::string_view text, std::string_view key) {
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
        size_t end = CollectQuoted(text, i, close, raw);
        if (end == npos) break;
        out.push_back(Unescape(raw));
        i = end + 1;
    }
    return out;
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
            for (++i; i < t.size() && t[i] != '"'; ++i) {
                if (t[i] == '\\') ++i;
            }
            if (i >= t.size()) return true;  // ends inside a string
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
    using namespace cutjob_scan;
    CutJob job;
    job.text = std::move(text);
    std::string_view t = job.text;

    if (t.find("\"schema\"") == npos || t.find("\"ormelcut.cutjob.v1\"") == npos) {
        job.error = "unsupported or missing cutjob schema";
        return job;
    }
    if (EndsBeforeTopLevelCloses(t)) {
        job.error = "cutjob is truncated";
        return job;
    }

    job.mode = ReadString(t, "mode");
    job.isScanAndCut = EqualsIgnoreCase(job.mode, "ScanAndCut");

    job.paths = ReadPaths(t, "paths");
    job.pagePaths = ReadPaths(t, "pagePaths");

    for (std::string_view obj : ReadObjectArray(t, "colors")) {
        CutJobColor c;
        c.color = ReadString(obj, "color");
        c.tool = ReadString(obj, "tool");
        if (c.tool.empty()) c.tool = "default";
        c.pathIds = ReadStringList(obj, "pathIds");
        if (!c.color.empty() && !c.pathIds.empty()) job.colors.push_back(std::move(c));
    }

    std::string_view area = ReadObject(t, "scanArea");
    if (!area.empty()) {
        ScanArea& s = job.scanArea;
        s.left = ReadNumber(area, "left", 0.0);
        s.top = ReadNumber(area, "top", 0.0);
        s.right = ReadNumber(area, "right", 0.0);
        s.bottom = ReadNumber(area, "bottom", 0.0);
        s.segments = SegmentsFrom(ReadNumber(area, "segments", 1.0));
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

    job.schema = ReadString(t, "schema");
    job.source = ReadString(t, "source");
    job.documentName = ReadString(t, "documentName");
    job.unit = ReadString(t, "unit");
    if (job.unit.empty()) job.unit = "mm";
    job.displayUnit = ReadString(t, "displayUnit");
    if (job.displayUnit.empty()) job.displayUnit = job.unit;
    job.language = ReadString(t, "language");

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
