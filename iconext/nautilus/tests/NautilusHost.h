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

/* One update of a file's information, started as Nautilus starts it: the
 * file's emblems cleared, a completion closure (with the generic marshaller)
 * handed to the provider, which answers at once or completes later from the
 * main context. */
typedef struct VexilTestUpdate VexilTestUpdate;
VexilTestUpdate* vexil_test_update_start(GObject* provider, VexilTestFileInfo* file);
/* The provider's first answer. */
NautilusOperationResult vexil_test_update_answer(const VexilTestUpdate* update);
/* Answered at once, or completed since (once each). */
gboolean vexil_test_update_done(const VexilTestUpdate* update);
guint vexil_test_update_completions(const VexilTestUpdate* update);
/* Cancels an update still in progress, as Nautilus does for a file it drops. */
void vexil_test_update_cancel(VexilTestUpdate* update);
void vexil_test_update_free(VexilTestUpdate* update);

/* One update of `file`'s information by `provider` (an info provider) after
 * the events pending on the thread's main context, running the context until
 * the update is done (at most `bound_ms`); the
 * provider's final answer, NAUTILUS_OPERATION_IN_PROGRESS when it did not
 * complete in time. */
NautilusOperationResult vexil_test_update_file_info(GObject* provider, VexilTestFileInfo* file,
                                                    int bound_ms);
/* The emblems `provider` gives the file at `path` on one update, joined by
 * ","; "?" when the provider did not answer within 20 s. Freed with g_free. */
char* vexil_test_emblems_of_path(GObject* provider, const char* path);

G_END_DECLS

#endif
