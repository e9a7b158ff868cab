// Placeholder C interface until the real one lands.
#include "vexplot.h"

#include <cstdlib>
#include <cstring>

#include "vexplot_build_stamp.h"

extern "C" {

int32_t vexplot_convert(const char*, const char*, uint32_t, char** out_text, char** out_error) {
    if (out_text) *out_text = nullptr;
    if (out_error) *out_error = nullptr;
    return -99;
}
void vexplot_free_string(char* text) { std::free(text); }
const char* vexplot_version(void) { return "0.2.7"; }
const char* vexplot_git_hash(void) { return VEXPLOT_BUILD_STAMP; }
char* vexplot_version_full(void) { return strdup("0.2.7+" VEXPLOT_BUILD_STAMP); }
}
