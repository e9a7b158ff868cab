// SPDX-License-Identifier: MIT
/* Built against the installed engine only (its header, pkg-config file and
 * shared library) by scripts/install-test.sh: a C program that uses vexplot
 * the way an integrator would. Exits 0 when every check passes. */
#include <stdio.h>
#include <string.h>

#include <vexplot.h>

static int failures = 0;

static void check(int ok, const char* what) {
    if (!ok) {
        fprintf(stderr, "use_vexplot: FAILED: %s\n", what);
        ++failures;
    }
}

int main(void) {
    /* A 10 mm square; svg_dpi 25.4 makes one user unit one millimetre and the
     * rest switches off what would move the corners. */
    static const char* svg =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1000\" height=\"1000\" viewBox=\"0 0 1000 1000\">"
        "<path d=\"M0,0 L10,0 L10,10 L0,10 Z\"/></svg>";
    static const char* config =
        "{\"svg_dpi\":25.4,\"optimize_path_order\":false,\"blade_offset\":0,\"overcut\":0,"
        "\"backlash_x\":0,\"backlash_y\":0}";
    const char* version = vexplot_version();
    char* text = NULL;
    char* error = NULL;
    int32_t status;

    check(version != NULL && version[0] != '\0', "vexplot_version gives a version");
    printf("vexplot %s\n", version ? version : "(null)");

    status = vexplot_convert(svg, config, VEXPLOT_FORMAT_HPGL, &text, &error);
    check(status == VEXPLOT_OK, "the square converts");
    check(text != NULL && strcmp(text, "IN;SP1;FS25;VS500;PU0,0;PD0,400,400,400,400,0,0,0;PU;SP0;") == 0,
          "the square's HPGL is 40 units a millimetre, corner to corner");
    printf("HPGL: %s\n", text ? text : (error ? error : "(none)"));
    vexplot_free_string(text);
    vexplot_free_string(error);

    text = NULL;
    error = NULL;
    status = vexplot_convert("not an svg", NULL, VEXPLOT_FORMAT_HPGL, &text, &error);
    check(status == VEXPLOT_SVG_PARSE, "text that is no SVG is refused as such");
    check(text == NULL && error != NULL && error[0] != '\0', "a refusal gives an error text and no output");
    vexplot_free_string(text);
    vexplot_free_string(error);

    if (failures) return 1;
    printf("use_vexplot: all checks passed\n");
    return 0;
}
