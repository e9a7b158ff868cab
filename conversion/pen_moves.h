// SPDX-License-Identifier: MIT
// The one reader of cutter texts: the path format ("IN;PU0,0;PD0,400;") and
// the cutter families' dialects ("T1,0,500,25;IN IN U0,0 D0,1600 @;").
//
// A ';' ends a statement; inside one, white space separates commands (the
// dialects write a whole job as one statement). A command is
//   - a pen move: PU or PD, or a dialect's U or D right before a number;
//   - a page size: FSIZE;
//   - anything else, which carries no geometry and is only ever copied.
// Letters may be upper or lower case. Arguments are coordinate pairs
// "x,y[,x,y...]": decimal numbers with an optional sign, fraction and
// exponent, read without the locale (one too small for a double is 0); a
// number beyond the double range, "inf" or "nan" ends them.
//
// Files come from anywhere (the preview opens what it is given): the reader
// never looks past the text, allocates nothing, and takes linear time.
#pragma once

#include <optional>
#include <string_view>

namespace cut_core {

enum class CutterCommandKind { PenUp, PenDown, PageSize, Other };

struct CutterCommand {
    CutterCommandKind kind = CutterCommandKind::Other;
    bool shortForm = false;       // a dialect's U or D rather than PU or PD
    std::string_view text;        // as written, inside the text that was read
    std::string_view arguments;   // what follows the command's letters; empty for Other

    bool IsPenMove() const { return kind == CutterCommandKind::PenUp || kind == CutterCommandKind::PenDown; }
};

// The statements of a text as written, blanks kept; empty ones are skipped.
class CutterStatements {
public:
    explicit CutterStatements(std::string_view text) : rest_(text) {}
    bool Next(std::string_view& statement);

private:
    std::string_view rest_;
};

// The commands of a text, or of one statement, in order.
class CutterCommands {
public:
    explicit CutterCommands(std::string_view text) : rest_(text) {}
    bool Next(CutterCommand& command);

private:
    std::string_view rest_;
};

// The coordinate pairs of a command's arguments, as long as they are well
// formed; reading stops at the first that is not.
class CoordinatePairs {
public:
    explicit CoordinatePairs(std::string_view arguments) : rest_(arguments) {}
    bool Next(double& x, double& y);
    // Whether everything was read as pairs (so far).
    bool Exhausted() const { return rest_.empty(); }

private:
    std::string_view rest_;
    bool first_ = true;
};

// Arguments that are one pair and nothing else.
bool SinglePair(std::string_view arguments, double& x, double& y);

struct PenMove {
    bool penDown = false;
    double x = 0.0;
    double y = 0.0;
};

// A statement that is one move of the path format: PU or PD with one pair,
// blanks around it allowed. The rewriters of path texts move and clip these;
// a dialect's moves, or a statement holding more than the move, they copy.
std::optional<PenMove> StatementMove(std::string_view statement);

}  // namespace cut_core
