// SPDX-License-Identifier: MIT
// Cut-job text for tests that need a job rather than test the job reader.
#pragma once

#include <string>

namespace test_support {

// A 10 mm square and a triangle beside it, the paths most send tests cut.
inline constexpr const char* kSquarePath = R"({"id":"p1","d":"M0 0 L10 0 L10 10 L0 10 Z"})";
inline constexpr const char* kTrianglePath = R"({"id":"p2","d":"M20 0 L30 0 L25 8 Z"})";

// A job in millimetres. `paths`: the path objects, comma-separated;
// `fields`: more top-level members ("mode", "scanArea", ...), each followed
// by a comma.
std::string CutJobJson(const std::string& paths, const std::string& fields = "");

// `count` small closed paths (ids p0, p1, ...), comma-separated: a job whose
// device text takes many packets.
std::string ManySmallPaths(int count);

}  // namespace test_support
