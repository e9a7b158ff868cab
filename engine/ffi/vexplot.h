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

int32_t vexplot_convert(const char* svg, const char* config_json, uint32_t format, char** out_text,
                        char** out_error);

/* vexplot_convert with the text handed to `write` in pieces, in order, as it
 * is printed, so that a large text is never held whole. `write` returns 0 to
 * go on; anything else stops the conversion, which then returns
 * VEXPLOT_OUTPUT_STOPPED. On any status but 0 the pieces already handed on
 * are not a result and are to be thrown away. */
#define VEXPLOT_OUTPUT_STOPPED (-20)
typedef int32_t (*vexplot_write_fn)(void* user, const char* data, size_t size);
int32_t vexplot_convert_to(const char* svg, const char* config_json, uint32_t format, vexplot_write_fn write,
                           void* user, char** out_error);

/* One conversion written in several formats: out_texts[i] receives the text
 * of formats[i] (1 to 6 formats, each 0..5; the same format may repeat).
 * Everything before the output writers runs once, so this costs less than
 * one vexplot_convert per format and gives the same texts. Arguments are
 * checked as vexplot_convert checks them, then `formats` and `count`; a
 * status other than 0 leaves every out_texts entry null. out_texts may be
 * null to discard the texts. */
int32_t vexplot_convert_formats(const char* svg, const char* config_json, const uint32_t* formats, size_t count,
                                char** out_texts, char** out_error);

void vexplot_free_string(char* text);
const char* vexplot_version(void);
const char* vexplot_git_hash(void);
char* vexplot_version_full(void);

#ifdef __cplusplus
}
#endif

#endif /* VEXPLOT_H */
