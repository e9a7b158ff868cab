/* C interface of the vexplot cutting-path engine. All texts are NUL-terminated
 * UTF-8. Texts returned through out-parameters and by vexplot_version_full are
 * owned by the caller and released once with vexplot_free_string. */
#ifndef VEXPLOT_H
#define VEXPLOT_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

int32_t vexplot_convert(const char* svg, const char* config_json, uint32_t format, char** out_text,
                        char** out_error);
void vexplot_free_string(char* text);
const char* vexplot_version(void);
const char* vexplot_git_hash(void);
char* vexplot_version_full(void);

#ifdef __cplusplus
}
#endif

#endif /* VEXPLOT_H */
