// SPDX-License-Identifier: MIT
/* Proves the engine header and library are usable from plain C. */
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "vexplot.h"

static int failures = 0;

// Stream sink for vexplot_convert_to: it adds each chunk's size to the size_t that user points at,
// ignores the bytes, and returns 0 for every chunk.
static int32_t count_bytes(void* user, const char* data, size_t size) {
    (void)data;
    *(size_t*)user += size;
    return 0;
}

static void check(int ok, const char* what) {
    if (!ok) {
        fprintf(stderr, "FAILED: %s\n", what);
        ++failures;
    }
}

int main(void) {
    // Non-null sentinels let the checks see that a failed call resets out_text to NULL instead of
    // leaving it untouched.
    char* text = (char*)1;
    char* error = (char*)1;
    int32_t status;
    char* full;

    check(strcmp(vexplot_version(), "0.2.7") == 0, "version text");
    /* Twelve hex digits, "-dirty" after them when the tree had changes. */
    check(strlen(vexplot_git_hash()) == 12 ||
              (strlen(vexplot_git_hash()) == 18 && strcmp(vexplot_git_hash() + 12, "-dirty") == 0),
          "build stamp length");
    // Unlike the version and hash texts, this string is released with vexplot_free_string.
    full = vexplot_version_full();
    check(full != NULL && strncmp(full, "0.2.7+", 6) == 0, "full version prefix");
    check(full != NULL && strcmp(full + 6, vexplot_git_hash()) == 0, "full version stamp");
    vexplot_free_string(full);

    status = vexplot_convert(NULL, NULL, VEXPLOT_FORMAT_HPGL, &text, &error);
    // A null SVG pointer gives status -2, which must equal VEXPLOT_INVALID_CONFIG.
    check(status == -2 && status == VEXPLOT_INVALID_CONFIG, "null svg status");
    check(strcmp(vexplot_status_text(status), vexplot_status_text(VEXPLOT_OK)) != 0, "status texts from C");
    check(text == NULL, "out_text cleared");
    check(error != NULL && strcmp(error, "SVG 输入指针非法或不是合法 UTF-8") == 0, "null svg message");
    vexplot_free_string(error);

    // A floating-point value in the i32 speed field gives -3, with a message that begins with the
    // JSON-parse prefix.
    status = vexplot_convert("<svg xmlns=\"http://www.w3.org/2000/svg\"/>", "{\"speed\": 1.5}", 2u, &text, &error);
    check(status == -3, "config error status");
    check(error != NULL && strncmp(error, "JSON 解析失败: ", strlen("JSON 解析失败: ")) == 0, "config error prefix");
    vexplot_free_string(error);

    // Both out-parameters may be NULL; whitespace-only SVG still reports -1.
    status = vexplot_convert(" \n ", NULL, 3u, NULL, NULL);
    check(status == -1, "empty svg status without out-parameters");

    status = vexplot_convert("<svg xmlns=\"http://www.w3.org/2000/svg\"/>", NULL, 3u, &text, &error);
    check(status == 0, "empty document converts");
    check(error == NULL, "no error text on success");
    check(text != NULL, "output text present");
    vexplot_free_string(text);
    // Freeing NULL must be accepted.
    vexplot_free_string(NULL);

    {
        size_t streamed = 0;
        status = vexplot_convert_to("<svg xmlns=\"http://www.w3.org/2000/svg\"/>", NULL, 2u, count_bytes, &streamed,
                                    &error);
        check(status == 0 && error == NULL, "streamed conversion succeeds");
        check(streamed > 0, "streamed text handed on");
    }

    // The drawing is 96 units wide at the default svg_dpi of 96, so 96 units become 25.4 mm and 48
    // units become 12.7 mm, matching the expected path data.
    status = vexplot_svg_paths("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"96\" height=\"96\">"
                               "<rect id=\"r\" width=\"96\" height=\"48\" stroke=\"red\"/></svg>",
                               NULL, &text, &error);
    check(status == 0 && error == NULL, "drawing's paths listed");
    check(text != NULL && strstr(text, "\"d\":\"M 0 0 L 25.4 0 L 25.4 12.7 L 0 12.7 Z\"") != NULL,
          "path data in millimetres");
    check(text != NULL && strstr(text, "\"color\":\"#FF0000\"") != NULL, "stroke colour");
    vexplot_free_string(text);
    // Reset to a sentinel so the next check proves that the failing call cleared it.
    text = (char*)1;
    status = vexplot_svg_paths(NULL, NULL, &text, &error);
    check(status == VEXPLOT_INVALID_CONFIG && text == NULL && error != NULL, "null drawing refused");
    vexplot_free_string(error);

    if (failures == 0) printf("C interface checks passed\n");
    // A non-zero exit status reports that at least one check failed.
    return failures == 0 ? 0 : 1;
}
