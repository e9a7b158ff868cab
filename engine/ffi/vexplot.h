// SPDX-License-Identifier: MIT
/* C interface of the vexplot cutting-path engine. All texts are NUL-terminated
 * UTF-8. Texts returned through out-parameters and by vexplot_version_full are
 * owned by the caller and released once with vexplot_free_string. */
#ifndef VEXPLOT_H
#define VEXPLOT_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Status returned by the conversion calls (as int32_t). Every negative
 * status comes with an error text when the caller asked for one. */
enum vexplot_status {
    VEXPLOT_OK = 0,                /* the text was produced */
    VEXPLOT_SVG_PARSE = -1,        /* the SVG text is empty or could not be read as SVG */
    VEXPLOT_INVALID_CONFIG = -2,   /* a bad call argument, or a configuration value out of range */
    VEXPLOT_JSON_PARSE = -3,       /* the configuration is not a valid cut configuration JSON document */
    VEXPLOT_OUT_OF_RANGE = -4,     /* input beyond the device's range (reserved: not raised today) */
    VEXPLOT_LAYOUT = -10,          /* the layout could not be made (reserved: not raised today) */
    VEXPLOT_OUTPUT_STOPPED = -20,  /* vexplot_convert_to only: the write callback asked to stop */
    VEXPLOT_INTERNAL = -99         /* a fault inside the engine, e.g. out of memory */
};

/* Output format codes (the uint32_t `format` of the conversion calls). */
enum vexplot_format {
    VEXPLOT_FORMAT_BREVAN = 0,       /* Brevan dialect with tool, speed, force and swivel commands */
    VEXPLOT_FORMAT_TOLENO = 1,       /* Toleno dialect with header, tool selection and swivel commands */
    VEXPLOT_FORMAT_HPGL = 2,         /* generic HPGL with pen, force and speed */
    VEXPLOT_FORMAT_PATH = 3,         /* bare PU/PD path text, as used for previews */
    VEXPLOT_FORMAT_BREVAN_PLAIN = 4, /* Brevan move/draw commands with fixed header and trailer */
    VEXPLOT_FORMAT_TOLENO_PLAIN = 5  /* bare Toleno pen-up/pen-down commands */
};
#define VEXPLOT_FORMAT_COUNT 6

/* A short English text for a status, static (never freed); a fixed text for
 * a value that is not a vexplot_status. */
const char* vexplot_status_text(int32_t status);

/* Converts one SVG document into the text of `format`. Returns VEXPLOT_OK,
 * VEXPLOT_SVG_PARSE, VEXPLOT_INVALID_CONFIG, VEXPLOT_JSON_PARSE or
 * VEXPLOT_INTERNAL (VEXPLOT_OUT_OF_RANGE and VEXPLOT_LAYOUT are reserved).
 * On VEXPLOT_OK *out_text receives the text; on any other status
 * *out_error receives the error text. Either pointer may be null. */
int32_t vexplot_convert(const char* svg, const char* config_json, uint32_t format, char** out_text,
                        char** out_error);

/* vexplot_convert with the text handed to `write` in pieces, in order, as it
 * is printed, so that a large text is never held whole. `write` returns 0 to
 * go on; anything else stops the conversion, which then returns
 * VEXPLOT_OUTPUT_STOPPED. A null `write` is VEXPLOT_INVALID_CONFIG; the
 * other statuses are those of vexplot_convert. On any status but VEXPLOT_OK
 * the pieces already handed on are not a result and are to be thrown away. */
typedef int32_t (*vexplot_write_fn)(void* user, const char* data, size_t size);
int32_t vexplot_convert_to(const char* svg, const char* config_json, uint32_t format, vexplot_write_fn write,
                           void* user, char** out_error);

/* One conversion written in several formats: out_texts[i] receives the text
 * of formats[i] (1 to 6 formats, each 0..5; the same format may repeat).
 * Everything before the output writers runs once, so this costs less than
 * one vexplot_convert per format and gives the same texts. Arguments are
 * checked as vexplot_convert checks them, then `formats` and `count` (a bad
 * list is VEXPLOT_INVALID_CONFIG); the statuses are those of
 * vexplot_convert, and one other than VEXPLOT_OK leaves every out_texts entry
 * null. out_texts may be null to discard the texts. */
int32_t vexplot_convert_formats(const char* svg, const char* config_json, const uint32_t* formats, size_t count,
                                char** out_texts, char** out_error);

/* The drawing's path elements as JSON, for a host that builds its own job
 * from an SVG drawing with the engine's own reader. Arguments, statuses and
 * ownership as for vexplot_convert (no format): VEXPLOT_OK, VEXPLOT_SVG_PARSE,
 * VEXPLOT_INVALID_CONFIG (also svg_dpi <= 0), VEXPLOT_JSON_PARSE or
 * VEXPLOT_INTERNAL; on VEXPLOT_OK *out_json receives the text, otherwise
 * *out_error the error text; either pointer may be null. Of the
 * configuration only svg_dpi is used (user units of px, and lengths without
 * a unit, per inch; 96 as in CSS by default). The text is one object:
 *   {"width": W, "height": H,            the root viewport in mm (null if beyond range)
 *    "paths": [{"id": "...",             the element's id attribute ("" without one)
 *               "element": "rect",       the element that drew it (path, rect, circle, ...)
 *               "d": "M 0 0 L 10 0 Z",   absolute path data in millimetres, only M, L, C and Z
 *               "color": "#RRGGBB",      the stroke's plain colour, else the fill's, else null
 *               "dash": [4, 2]}, ...],   stroke-dasharray in mm (even count), [] when solid
 *    "skipped": [{"kind": "text", "count": 2}, ...]}
 * "paths" lists every drawn path element in document order (an element drawn
 * twice through `use` is listed twice) with every transform, viewBox, unit,
 * nested svg and use applied, exactly the geometry vexplot_convert cuts:
 * shapes and arcs become cubic curves, quadratic curves are raised to cubics,
 * and coordinates are printed as the single-precision values the reader
 * keeps. Elements with nothing to cut (a lone move, hidden, display none) are
 * left out; clip paths are not applied. "skipped" counts, per kind, the
 * elements that would draw something but are not paths: "text" (text,
 * flowRoot), "image", "foreignObject", "use" (a reference into another
 * file), ... in order of first appearance; [] when none. */
int32_t vexplot_svg_paths(const char* svg, const char* config_json, char** out_json, char** out_error);

void vexplot_free_string(char* text);
const char* vexplot_version(void);
const char* vexplot_git_hash(void);
char* vexplot_version_full(void);

#ifdef __cplusplus
}
#endif

#endif /* VEXPLOT_H */
