/*
 * Plays the file manager for a Nautilus extension, so that its info provider can be driven without
 * Nautilus. An extension is loaded as a GType module and its list of types handed back; a file
 * object made from a URI implements the file-info interface and gathers the emblems added to it.
 * An update passes that file and a closure to the provider, which answers at once or later by
 * invoking the closure. The later answer needs the default main context to run, which the waiting
 * helper does up to a time limit.
 */
#include "iconext/nautilus/tests/NautilusHost.h"

#include <dlfcn.h>

/* The type module: Nautilus's loader in the small. */
typedef struct {
  /* Must stay the first member: the load function casts the GTypeModule pointer straight to this
     struct. */
  GTypeModule parent;
  char* path;
  void* handle;
  void (*initialize)(GTypeModule* module);
  void (*list_types)(const GType** types, int* count);
  char* error;
} VexilTestModule;

typedef struct {
  GTypeModuleClass parent;
} VexilTestModuleClass;

G_DEFINE_TYPE(VexilTestModule, vexil_test_module, G_TYPE_TYPE_MODULE)

static gboolean vexil_test_module_load(GTypeModule* type_module) {
  VexilTestModule* module = (VexilTestModule*)type_module;
  /* RTLD_NOW makes an unresolved symbol fail here instead of at a later call; RTLD_LOCAL keeps the
     extension's symbols from resolving those of libraries loaded afterwards. */
  module->handle = dlopen(module->path, RTLD_NOW | RTLD_LOCAL);
  if (!module->handle) {
    module->error = g_strdup(dlerror());
    return FALSE;
  }
  module->initialize = (void (*)(GTypeModule*))dlsym(module->handle, "nautilus_module_initialize");
  module->list_types =
      (void (*)(const GType**, int*))dlsym(module->handle, "nautilus_module_list_types");
  /* The shutdown entry point is required to exist but is not kept or called. */
  if (!module->initialize || !module->list_types || !dlsym(module->handle, "nautilus_module_shutdown")) {
    module->error = g_strdup("an entry point is missing");
    return FALSE;
  }
  module->initialize(type_module);
  return TRUE;
}

/* Types of a type module are never unloaded while the process runs. */
static void vexil_test_module_unload(GTypeModule* type_module) {
  (void)type_module;
}

static void vexil_test_module_class_init(VexilTestModuleClass* klass) {
  G_TYPE_MODULE_CLASS(klass)->load = vexil_test_module_load;
  G_TYPE_MODULE_CLASS(klass)->unload = vexil_test_module_unload;
}

static void vexil_test_module_init(VexilTestModule* module) {
  (void)module;
}

/* g_type_module_use runs the load function above, so initialize has registered the types before
   list_types is asked for them. On failure the answer is NULL, `count` is left untouched and
   `error`, when given, receives a copy the caller frees. The module stays in use after success,
   which keeps its types valid. The returned array belongs to the extension. */
const GType* vexil_test_load_extension(const char* path, int* count, char** error) {
  VexilTestModule* module = g_object_new(vexil_test_module_get_type(), NULL);
  module->path = g_strdup(path);
  g_type_module_set_name(G_TYPE_MODULE(module), path);
  if (!g_type_module_use(G_TYPE_MODULE(module))) {
    if (error) *error = g_strdup(module->error);
    return NULL;
  }
  const GType* types = NULL;
  module->list_types(&types, count);
  return types;
}

/* The file type. */
struct _VexilTestFileInfo {
  GObject parent;
  char* uri;
  GString* emblems;
  guint invalidations;
};

static void vexil_test_file_info_iface_init(NautilusFileInfoInterface* iface);

G_DEFINE_TYPE_WITH_CODE(VexilTestFileInfo, vexil_test_file_info, G_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(NAUTILUS_TYPE_FILE_INFO,
                                              vexil_test_file_info_iface_init))

static VexilTestFileInfo* vexil_file(NautilusFileInfo* info) {
  return VEXIL_TEST_FILE_INFO(info);
}

static gboolean test_is_gone(NautilusFileInfo* info) {
  (void)info;
  return FALSE;
}

static char* test_get_uri(NautilusFileInfo* info) {
  return g_strdup(vexil_file(info)->uri);
}

static char* test_get_name(NautilusFileInfo* info) {
  const char* slash = strrchr(vexil_file(info)->uri, '/');
  return g_strdup(slash ? slash + 1 : vexil_file(info)->uri);
}

static char* test_get_uri_scheme(NautilusFileInfo* info) {
  return g_uri_parse_scheme(vexil_file(info)->uri);
}

static char* test_no_text(NautilusFileInfo* info) {
  (void)info;
  return NULL;
}

static gboolean test_is_mime_type(NautilusFileInfo* info, const char* type) {
  (void)info;
  (void)type;
  return FALSE;
}

/* Looks at the disk on every call, so the answer follows the item's present state. A URI that is
   no local file has no path and counts as no folder. */
static gboolean test_is_directory(NautilusFileInfo* info) {
  char* path = g_filename_from_uri(vexil_file(info)->uri, NULL, NULL);
  const gboolean folder = path && g_file_test(path, G_FILE_TEST_IS_DIR);
  g_free(path);
  return folder;
}

/* Joins names with commas in the order added, duplicates included: "vexil-ok" and then
   "vexil-error" read as "vexil-ok,vexil-error". */
static void test_add_emblem(NautilusFileInfo* info, const char* emblem) {
  VexilTestFileInfo* file = vexil_file(info);
  if (file->emblems->len > 0) g_string_append_c(file->emblems, ',');
  g_string_append(file->emblems, emblem);
}

static char* test_get_string_attribute(NautilusFileInfo* info, const char* name) {
  (void)info;
  (void)name;
  return NULL;
}

static void test_add_string_attribute(NautilusFileInfo* info, const char* name, const char* value) {
  (void)info;
  (void)name;
  (void)value;
}

/* Only counted: no new update follows by itself, so the caller has to start one. */
static void test_invalidate(NautilusFileInfo* info) {
  vexil_file(info)->invalidations++;
}

static GFileType test_get_file_type(NautilusFileInfo* info) {
  return test_is_directory(info) ? G_FILE_TYPE_DIRECTORY : G_FILE_TYPE_REGULAR;
}

static GFile* test_get_location(NautilusFileInfo* info) {
  return g_file_new_for_uri(vexil_file(info)->uri);
}

/* NULL for the root, which has no parent; otherwise the caller owns the reference. */
static GFile* test_get_parent_location(NautilusFileInfo* info) {
  GFile* location = test_get_location(info);
  GFile* parent = g_file_get_parent(location);
  g_object_unref(location);
  return parent;
}

static NautilusFileInfo* test_get_parent_info(NautilusFileInfo* info) {
  (void)info;
  return NULL;
}

static GMount* test_get_mount(NautilusFileInfo* info) {
  (void)info;
  return NULL;
}

static gboolean test_can_write(NautilusFileInfo* info) {
  (void)info;
  return TRUE;
}

static void vexil_test_file_info_iface_init(NautilusFileInfoInterface* iface) {
  iface->is_gone = test_is_gone;
  iface->get_name = test_get_name;
  iface->get_uri = test_get_uri;
  iface->get_parent_uri = test_no_text;
  iface->get_uri_scheme = test_get_uri_scheme;
  iface->get_mime_type = test_no_text;
  iface->is_mime_type = test_is_mime_type;
  iface->is_directory = test_is_directory;
  iface->add_emblem = test_add_emblem;
  iface->get_string_attribute = test_get_string_attribute;
  iface->add_string_attribute = test_add_string_attribute;
  iface->invalidate_extension_info = test_invalidate;
  iface->get_activation_uri = test_get_uri;
  iface->get_file_type = test_get_file_type;
  iface->get_location = test_get_location;
  iface->get_parent_location = test_get_parent_location;
  iface->get_parent_info = test_get_parent_info;
  iface->get_mount = test_get_mount;
  iface->can_write = test_can_write;
}

static void vexil_test_file_info_finalize(GObject* object) {
  VexilTestFileInfo* file = VEXIL_TEST_FILE_INFO(object);
  g_free(file->uri);
  g_string_free(file->emblems, TRUE);
  G_OBJECT_CLASS(vexil_test_file_info_parent_class)->finalize(object);
}

static void vexil_test_file_info_class_init(VexilTestFileInfoClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = vexil_test_file_info_finalize;
}

/* The string exists from construction on, so adding, clearing and finalizing need no NULL check.
   GObject zeroes the other fields, so invalidations start at 0. */
static void vexil_test_file_info_init(VexilTestFileInfo* file) {
  file->emblems = g_string_new(NULL);
}

VexilTestFileInfo* vexil_test_file_info_new(const char* uri) {
  VexilTestFileInfo* file = g_object_new(VEXIL_TYPE_TEST_FILE_INFO, NULL);
  file->uri = g_strdup(uri);
  return file;
}

/* Points into the file's own buffer: copy it before adding emblems, clearing or releasing the
   file. */
const char* vexil_test_file_info_emblems(VexilTestFileInfo* file) {
  return file->emblems->str;
}

void vexil_test_file_info_clear(VexilTestFileInfo* file) {
  g_string_truncate(file->emblems, 0);
}

guint vexil_test_file_info_invalidations(VexilTestFileInfo* file) {
  return file->invalidations;
}

/* What the completion closure records; freed with the closure. */
typedef struct {
  guint completions;
} VexilTestCompletion;

/* Holds its own references to the provider and the closure, but none to the file. The completion
   count lives in the closure's data rather than here, so whoever still holds the closure can
   invoke it after this struct is freed. */
struct VexilTestUpdate {
  GObject* provider;
  GClosure* closure;
  NautilusOperationHandle* handle;
  NautilusOperationResult answer;
};

static void vexil_test_completed(NautilusInfoProvider* provider, NautilusOperationHandle* handle,
                                 NautilusOperationResult result, gpointer data) {
  (void)provider;
  (void)handle;
  (void)result;
  ((VexilTestCompletion*)data)->completions++;
}

static void vexil_test_completion_free(gpointer data, GClosure* closure) {
  (void)closure;
  g_free(data);
}

static VexilTestCompletion* vexil_test_completion(const VexilTestUpdate* update) {
  return (VexilTestCompletion*)update->closure->data;
}

/* Clears old emblems before calling the provider, which may add new ones during the call itself.
   The caller releases the result with vexil_test_update_free. */
VexilTestUpdate* vexil_test_update_start(GObject* provider, VexilTestFileInfo* file) {
  vexil_test_file_info_clear(file);
  VexilTestUpdate* update = g_new0(VexilTestUpdate, 1);
  update->provider = g_object_ref(provider);
  update->closure = g_cclosure_new(G_CALLBACK(vexil_test_completed),
                                   g_new0(VexilTestCompletion, 1), vexil_test_completion_free);
  /* A new closure has one floating reference. Taking a second and sinking the first leaves exactly
     one, owned by the update, so the count stays readable even after the provider drops its own. */
  g_closure_ref(update->closure);
  g_closure_sink(update->closure);
  /* g_cclosure_new sets no marshaller, and without one the closure cannot be invoked; the generic
     one builds the C call from the argument values. */
  g_closure_set_marshal(update->closure, g_cclosure_marshal_generic);
  update->answer = nautilus_info_provider_update_file_info(NAUTILUS_INFO_PROVIDER(provider),
                                                           NAUTILUS_FILE_INFO(file),
                                                           update->closure, &update->handle);
  return update;
}

NautilusOperationResult vexil_test_update_answer(const VexilTestUpdate* update) {
  return update->answer;
}

guint vexil_test_update_completions(const VexilTestUpdate* update) {
  return vexil_test_completion(update)->completions;
}

/* An immediate answer, failure included, is done without any completion; an update in progress is
   done at its first completion. */
gboolean vexil_test_update_done(const VexilTestUpdate* update) {
  return update->answer != NAUTILUS_OPERATION_IN_PROGRESS ||
         vexil_test_update_completions(update) > 0;
}

/* Does nothing once the update is done. Otherwise the recorded failure makes it count as done, so
   a second cancel does not reach the provider again. */
void vexil_test_update_cancel(VexilTestUpdate* update) {
  if (vexil_test_update_done(update)) return;
  nautilus_info_provider_cancel_update(NAUTILUS_INFO_PROVIDER(update->provider), update->handle);
  update->answer = NAUTILUS_OPERATION_FAILED;
}

/* Drops the references without cancelling: an update still pending is cancelled by the caller
   first if it is to stop. */
void vexil_test_update_free(VexilTestUpdate* update) {
  if (!update) return;
  g_closure_unref(update->closure);
  g_object_unref(update->provider);
  g_free(update);
}

/* COMPLETE here means answered, whatever the answer was, a failure included; IN_PROGRESS means the
   bound ran out. The bound starts after the pending events are handled and the provider's call has
   returned. */
NautilusOperationResult vexil_test_update_file_info(GObject* provider, VexilTestFileInfo* file,
                                                    int bound_ms) {
  /* What is pending first, as the file manager's loop runs between two
   * updates (the changes of overlay.db among it). */
  while (g_main_context_iteration(NULL, FALSE)) {
  }
  VexilTestUpdate* update = vexil_test_update_start(provider, file);
  /* The clock counts microseconds: 20000 ms becomes 20000000. The cast comes before the
     multiplication, which would overflow a 32-bit int from 2147484 ms on. */
  const gint64 end = g_get_monotonic_time() + (gint64)bound_ms * 1000;
  /* Iterations do not block, since a blocking one could sleep past the end when no event arrives. */
  while (!vexil_test_update_done(update) && g_get_monotonic_time() < end) {
    /* Polled: the answer comes from another thread. */
    if (!g_main_context_iteration(NULL, FALSE)) g_usleep(1000);
  }
  const NautilusOperationResult result =
      vexil_test_update_done(update) ? NAUTILUS_OPERATION_COMPLETE : NAUTILUS_OPERATION_IN_PROGRESS;
  vexil_test_update_free(update);
  return result;
}

/* Three outcomes to tell apart: "?" when no answer came within 20 seconds, an empty string when
   there is no emblem or the path has no URI (a relative one), otherwise the joined names. The text
   is copied before the file that owns it is released, and the caller frees it. */
char* vexil_test_emblems_of_path(GObject* provider, const char* path) {
  char* uri = g_filename_to_uri(path, NULL, NULL);
  if (!uri) return g_strdup("");
  VexilTestFileInfo* file = vexil_test_file_info_new(uri);
  g_free(uri);
  const NautilusOperationResult result = vexil_test_update_file_info(provider, file, 20000);
  char* emblems =
      g_strdup(result == NAUTILUS_OPERATION_COMPLETE ? vexil_test_file_info_emblems(file) : "?");
  g_object_unref(file);
  return emblems;
}
