// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "conversion/pen_moves.h"

namespace {

using namespace cut_core;
using namespace std::string_literals;

// Tests the cutter-text readers. CutterCommands splits a text into commands and CoordinatePairs
// reads the number pairs in one command's arguments. CutterStatements splits on semicolons, while
// StatementMove and SinglePair recognise a lone path-format pen move. Describe turns each command
// and its pairs into one word, so every table case compares a single string. A random test checks
// that commands are in-order views that together hold every non-separator byte. Number prints with
// %g, so 15.0 shows as 15 and 0.5 as 0.5.
std::string Number(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

// One word a command: PU/PD/U/D/FSIZE with its pairs in brackets and a "!"
// where arguments were left unread, or "other:" and the command as written.
std::string Describe(std::string_view text) {
    std::string out;
    CutterCommands commands(text);
    CutterCommand c;
    // Next fills c, which is reused from one command to the next, and returns false once the text
    // is used up.
    while (commands.Next(c)) {
        if (!out.empty()) out += ' ';
        switch (c.kind) {
            case CutterCommandKind::PenUp: out += c.shortForm ? "U" : "PU"; break;
            case CutterCommandKind::PenDown: out += c.shortForm ? "D" : "PD"; break;
            case CutterCommandKind::PageSize: out += "FSIZE"; break;
            case CutterCommandKind::Other:
                out += "other:";
                out += c.text;
                // continue skips the pair reading below, so an Other command prints only its text
                // as written.
                continue;
        }
        CoordinatePairs pairs(c.arguments);
        double x = 0.0, y = 0.0;
        while (pairs.Next(x, y)) out += "(" + Number(x) + "," + Number(y) + ")";
        // Exhausted is false when reading stopped before the arguments ran out. For example,
        // PD1,2,3 yields (1,2), then fails on the lone 3 and prints PD(1,2)!.
        if (!pairs.Exhausted()) out += "!";
    }
    return out;
}

struct ReadCase {
    const char* name;
    std::string text;
    std::string commands;
};

class CutterTextRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(CutterTextRead, YieldsEachCommandWithItsPairs) {
    EXPECT_EQ(Describe(GetParam().text), GetParam().commands) << GetParam().text;
}

// In ABlankEndsACommand, the blank ends PD100, so its arguments 100, fail as a pair and the 200
// after it becomes a command of its own. The final lambda names each instance after its case.
INSTANTIATE_TEST_SUITE_P(
    Cases, CutterTextRead,
    ::testing::Values(
        ReadCase{"PathFormat", "IN;PU0,0;PD0,400;PD400,400;", "other:IN PU(0,0) PD(0,400) PD(400,400)"},
        ReadCase{"SemicolonsAndWhiteSpaceSeparate", ";;PU1,2 ;\tPD3,4\r\n\v\fPD5,6;  ;",
                 "PU(1,2) PD(3,4) PD(5,6)"},
        ReadCase{"DialectShortForms", "T1,0,500,25;IN IN U0,0 D0,1600 D-400,1107 D.5,+2 @;",
                 "other:T1,0,500,25 other:IN other:IN U(0,0) D(0,1600) D(-400,1107) D(0.5,2) other:@"},
        ReadCase{"LowerCase", "pu1,2;Pd3,4;u5,6 d7,8;fsize10,20;FSize1,2",
                 "PU(1,2) PD(3,4) U(5,6) D(7,8) FSIZE(10,20) FSIZE(1,2)"},
        ReadCase{"LettersThatAreNoMove", "PA1,2;PR3,4;UX1,2;DI1,0;DT;UC;D;U;FS25;FSIZ1,2;P;@;!PG",
                 "other:PA1,2 other:PR3,4 other:UX1,2 other:DI1,0 other:DT other:UC other:D other:U other:FS25 "
                 "other:FSIZ1,2 other:P other:@ other:!PG"},
        ReadCase{"SignsFractionsAndExponents", "PD+5,-6;PD1.5e1,2E-1;PD.5,5.;PD-0,1e+2;PD1e-400,3",
                 "PD(5,-6) PD(15,0.2) PD(0.5,5) PD(-0,100) PD(0,3)"},
        ReadCase{"BrokenNumbers", "PDa,b;PD,1;PDnan,1;PD1,inf;PD1e999,1;PD+-1,2;PD0x10,5;PD1e,2;PD1..2,3;PD1 ,2",
                 "PD! PD! PD! PD! PD! PD! PD! PD! PD! PD! other:,2"},
        ReadCase{"SeveralPairsAndTruncatedOnes", "PD1,2,3,4;PD1,2,3;PD1,2,;PD1,2x;PD1,",
                 "PD(1,2)(3,4) PD(1,2)! PD(1,2)! PD(1,2)! PD!"},
        ReadCase{"CommandsWithoutArguments", "PU;PD;FSIZE;FSIZE8000", "PU PD FSIZE FSIZE!"},
        ReadCase{"ABlankEndsACommand", "PD100, 200;PU 5,5;FSIZE 8000,4000",
                 "PD! other:200 PU other:5,5 FSIZE other:8000,4000"},
        ReadCase{"OtherBytesStayInTheCommand", "\x01PU0,0\x7fPD1,1;\xffPD2,2;PD3,4\0x"s,
                 "other:\x01PU0,0\x7fPD1,1 other:\xffPD2,2 PD(3,4)!"},
        ReadCase{"EmptyText", "", ""},
        ReadCase{"OnlySeparators", " ;;\r\n\t ;", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Statements keep blanks inside them, unlike commands. Only empty pieces are dropped, so " "
// survives while ";;" yields nothing.
TEST(CutterStatements, PiecesBetweenSemicolonsAsWrittenEmptyOnesSkipped) {
    std::vector<std::string> got;
    CutterStatements statements(";a;;b ; ;IN IN U0,0;c");
    std::string_view s;
    while (statements.Next(s)) got.emplace_back(s);
    EXPECT_EQ(got, (std::vector<std::string>{"a", "b ", " ", "IN IN U0,0", "c"}));
}

TEST(StatementMove, OnlyAPathFormatMoveAloneWithOnePair) {
    struct Case {
        std::string statement;
        std::optional<PenMove> move;
    };
    // A move needs PU or PD in any letter case, optional blanks around the statement, and exactly
    // one pair right after the letters. A dialect letter, a blank before the numbers, a trailing
    // byte, extra pairs, a second command or no pair all give nullopt.
    const Case cases[] = {
        {"PU1,2", PenMove{false, 1, 2}},
        {" pd-3,4.5 \t", PenMove{true, -3, 4.5}},
        {"U1,2", std::nullopt},          // a dialect's move is copied, not rewritten
        {"PU1,2 PD3,4", std::nullopt},   // more than the move
        {"IN PU1,2", std::nullopt},
        {"PU1,2,3,4", std::nullopt},
        {"PU1,2x", std::nullopt},
        {"PU 1,2", std::nullopt},
        {"PU", std::nullopt},
        {"FSIZE1,2", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<PenMove> m = StatementMove(c.statement);
        ASSERT_EQ(m.has_value(), c.move.has_value()) << c.statement;
        if (!m) continue;
        EXPECT_EQ(m->penDown, c.move->penDown) << c.statement;
        EXPECT_EQ(m->x, c.move->x) << c.statement;
        EXPECT_EQ(m->y, c.move->y) << c.statement;
    }
}

TEST(SinglePair, OnePairAndNothingElse) {
    double x = 0.0, y = 0.0;
    EXPECT_TRUE(SinglePair("7,-8", x, y));
    EXPECT_EQ(x, 7);
    EXPECT_EQ(y, -8);
    // SinglePair fails on an empty argument, a missing y, a trailing comma, a second pair or a
    // trailing blank.
    for (const char* args : {"", "7", "7,", "7,8,", "7,8,9,10", "7,8 "}) EXPECT_FALSE(SinglePair(args, x, y)) << args;
}

// Rewriters copy what they do not change by the position of a command in
// the text: every command must be a view into it, in order, and together
// they must hold every byte that is not a separator.
TEST(CutterCommands, CommandsAreTheTextBetweenSeparators) {
    // Seed 5 keeps the 500 rounds reproducible. Odd rounds use any byte; even rounds draw from a
    // command-like alphabet so real commands appear.
    std::mt19937 rng(5);
    const std::string alphabet = "PUDFSIZEpud0123456789.,;-+eE \t\n\r@";
    for (int round = 0; round < 500; ++round) {
        std::string text(rng() % 80, '\0');
        for (char& c : text) c = round % 2 ? static_cast<char>(rng() & 0xFF) : alphabet[rng() % alphabet.size()];
        std::string kept;
        const char* after = text.data();
        CutterCommands commands(text);
        CutterCommand c;
        while (commands.Next(c)) {
            ASSERT_FALSE(c.text.empty());
            // Each command must start at or after the previous one's end, which proves order and
            // no overlap.
            ASSERT_GE(c.text.data(), after);
            ASSERT_LE(c.text.data() + c.text.size(), text.data() + text.size());
            ASSERT_EQ(c.text.find_first_of("; \t\n\r\v\f"), std::string_view::npos);
            if (c.kind != CutterCommandKind::Other) {
                // For PU, PD and FSIZE the arguments must run to the command's end, so a rewriter
                // can splice a command by its position.
                ASSERT_EQ(c.arguments.data() + c.arguments.size(), c.text.data() + c.text.size());
            }
            after = c.text.data() + c.text.size();
            kept += c.text;
        }
        // expected is the text with every separator removed. kept must equal it, so no byte was
        // dropped or repeated.
        std::string expected;
        for (char ch : text) {
            if (std::string_view("; \t\n\r\v\f").find(ch) == std::string_view::npos) expected += ch;
        }
        EXPECT_EQ(kept, expected);
    }
}

}  // namespace
