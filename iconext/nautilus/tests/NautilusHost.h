#ifndef VEXIL_ICONEXT_NAUTILUS_TESTS_NAUTILUS_HOST_H
#define VEXIL_ICONEXT_NAUTILUS_TESTS_NAUTILUS_HOST_H

/* What the tests stand in for of Nautilus: the type module that loads an
 * extension as Nautilus loads it (dlopen, nautilus_module_initialize,
 * nautilus_module_list_types) and a file type of their own that records what
 * an extension does to a file. */

#include <nautilus-extension.h>

G_BEGIN_DECLS

/* Loads the extension module at `path` into a new type module and returns
 * the types it lists (NULL when it cannot be loaded, with the reason in
 * `error`); the module stays loaded for the life of the process. */
const GType* vexil_test_load_extension(const char* path, int* count, char** error);

#define VEXIL_TYPE_TEST_FILE_INFO (vexil_test_file_info_get_type())
G_DECLARE_FINAL_TYPE(VexilTestFileInfo, vexil_test_file_info, VEXIL, TEST_FILE_INFO, GObject)

/* A file of the file manager at `uri`. */
VexilTestFileInfo* vexil_test_file_info_new(const char* uri);
/* The emblems added since the last clear, in order, joined by ",". */
const char* vexil_test_file_info_emblems(VexilTestFileInfo* file);
void vexil_test_file_info_clear(VexilTestFileInfo* file);
/* How often the extension asked for the file to be asked about again. */
guint vexil_test_file_info_invalidations(VexilTestFileInfo* file);

/* One update of `file`'s information by `provider` (an info provider),
 * the file's emblems cleared first; the provider's answer. */
NautilusOperationResult vexil_test_update_file_info(GObject* provider, VexilTestFileInfo* file);
/* The emblems `provider` gives the file at `path` on one update, joined by
 * ","; "?" when the provider did not answer at once. Freed with g_free. */
char* vexil_test_emblems_of_path(GObject* provider, const char* path);

G_END_DECLS

#endif
