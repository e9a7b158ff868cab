// ormelcut-tool: converts a cut job for a cutter; see app/startup.h.
#include <string>
#include <vector>

#include "app/startup.h"

int main(int argc, char** argv) {
    std::vector<std::string> args;
    args.reserve(static_cast<std::size_t>(argc > 0 ? argc : 0));
    for (int i = 0; i < argc; ++i) args.emplace_back(argv[i] ? argv[i] : "");
    return cut_app::RunTool(args);
}
