// SPDX-License-Identifier: MIT
#include "conversion/pen_moves.h"

#include <cmath>

#include "conversion/text_number.h"

namespace cut_core {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

bool IsSeparator(char c) { return c == ';' || IsBlank(c); }

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool StartsNumber(char c) { return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'; }

// Callers pass non-empty text, because CutterCommands only yields tokens with at least one
// character. "PD10,20" gives PenDown with arguments "10,20", and "D0,1600" gives a short-form
// PenDown. "DI" gives Other with empty arguments, and "FSIZE..." gives PageSize.
CutterCommand Classify(std::string_view text) {
    CutterCommand c;
    c.text = text;
    std::size_t letters = 0;
    const char first = Upper(text[0]);
    const char second = text.size() > 1 ? Upper(text[1]) : '\0';
    // Pen moves first: they are nearly every command of a job.
    if (first == 'P' && (second == 'U' || second == 'D')) {
        c.kind = second == 'U' ? CutterCommandKind::PenUp : CutterCommandKind::PenDown;
        letters = 2;
    } else if ((first == 'U' || first == 'D') && text.size() > 1 && StartsNumber(text[1])) {
        // A number must follow: DI, DT, UC and the like are set-up commands.
        c.kind = first == 'U' ? CutterCommandKind::PenUp : CutterCommandKind::PenDown;
        c.shortForm = true;
        letters = 1;
    } else if (text.size() >= 5 && first == 'F' && second == 'S' && Upper(text[2]) == 'I' && Upper(text[3]) == 'Z' &&
               Upper(text[4]) == 'E') {
        c.kind = CutterCommandKind::PageSize;
        letters = 5;
    } else {
        return c;
    }
    c.arguments = text.substr(letters);
    return c;
}

// A finite number at the start of `rest`, which then starts after it.
bool ReadFinite(std::string_view& rest, double& value) {
    // `rest` moves forward only when a finite number was read, so a failed read leaves it where it
    // was.
    std::size_t used = 0;
    const std::optional<double> v = ReadLeadingNumber(rest, &used);
    if (!v || !std::isfinite(*v)) return false;
    value = *v;
    rest.remove_prefix(used);
    return true;
}

bool ReadComma(std::string_view& rest) {
    if (rest.empty() || rest.front() != ',') return false;
    rest.remove_prefix(1);
    return true;
}

}  // namespace

// Splits on ';' only, so blanks stay inside the statement. "IN;;PU0,0" yields "IN", skips the
// empty one, then yields "PU0,0", the last statement without a terminator.
bool CutterStatements::Next(std::string_view& statement) {
    while (!rest_.empty()) {
        std::size_t end = rest_.find(';');
        if (end == std::string_view::npos) end = rest_.size();
        statement = rest_.substr(0, end);
        rest_.remove_prefix(end < rest_.size() ? end + 1 : end);
        if (!statement.empty()) return true;
    }
    return false;
}

// When nothing but separators remains, rest_ is emptied, so later calls return false at once.
bool CutterCommands::Next(CutterCommand& command) {
    std::size_t begin = 0;
    while (begin < rest_.size() && IsSeparator(rest_[begin])) ++begin;
    if (begin == rest_.size()) {
        rest_ = {};
        return false;
    }
    std::size_t end = begin;
    while (end < rest_.size() && !IsSeparator(rest_[end])) ++end;
    command = Classify(rest_.substr(begin, end - begin));
    rest_.remove_prefix(end);
    return true;
}

// Reads on a copy and stores it back only on success, so a malformed pair leaves rest_ at its
// start and Exhausted() stays false. After the first pair, each pair needs a leading comma:
// "1,2,3,4" gives (1,2), then (3,4).
bool CoordinatePairs::Next(double& x, double& y) {
    std::string_view r = rest_;
    if (r.empty() || (!first_ && !ReadComma(r))) return false;
    double px = 0.0, py = 0.0;
    if (!ReadFinite(r, px) || !ReadComma(r) || !ReadFinite(r, py)) return false;
    rest_ = r;
    first_ = false;
    x = px;
    y = py;
    return true;
}

// "5,6" passes, but "5,6,7" fails because the trailing ",7" is left unread.
bool SinglePair(std::string_view arguments, double& x, double& y) {
    CoordinatePairs pairs(arguments);
    return pairs.Next(x, y) && pairs.Exhausted();
}

// Returns nothing for a second command ("PU1,2 PD3,4"), for a dialect's U or D, and for PU or PD
// without exactly one pair.
std::optional<PenMove> StatementMove(std::string_view statement) {
    CutterCommands commands(statement);
    CutterCommand move, more;
    if (!commands.Next(move) || !move.IsPenMove() || move.shortForm || commands.Next(more)) return std::nullopt;
    PenMove m;
    m.penDown = move.kind == CutterCommandKind::PenDown;
    if (!SinglePair(move.arguments, m.x, m.y)) return std::nullopt;
    return m;
}

}  // namespace cut_core
