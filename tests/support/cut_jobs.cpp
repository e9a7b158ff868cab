// SPDX-License-Identifier: MIT
#include "support/cut_jobs.h"

namespace test_support {

// fields is pasted in before "paths" as it stands, so each member in it must end with a comma;
// with fields empty the job holds only schema, unit and paths.
std::string CutJobJson(const std::string& paths, const std::string& fields) {
    return R"({"schema":"ormelcut.cutjob.v1","unit":"mm",)" + fields + R"("paths":[)" + paths + "]}";
}

std::string ManySmallPaths(int count) {
    std::string paths;
    for (int i = 0; i < count; ++i) {
        if (i) paths += ",";
        // i % 97 keeps the second point's y between 0 and 96 however many paths there are, while
        // the ids stay unique.
        paths += R"({"id":"p)" + std::to_string(i) + R"(","d":"M0 0 L10 )" + std::to_string(i % 97) + R"( L5 20 Z"})";
    }
    return paths;
}

}  // namespace test_support
