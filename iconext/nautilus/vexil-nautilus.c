/* The file manager's adapter of the shell extension: a Nautilus extension
 * module with one provider that gives local files the emblem of their sync
 * state, refreshes the emblems when the client changes overlay.db, and
 * offers the client's commands in the context menu of items in a sync folder.
 * The work is done by the overlay host (OverlayHost.h); this file is the
 * GObject side. Everything runs on the file manager's main thread but the
 * lookups of states, which may wait for overlay.db: they run on one worker
 * thread, so a locked file never holds up the file manager (the host reads
 * the sync-folder list on a thread of its own, for the same reason). An item is
 * answered at once from what the provider already knows of it since the
 * last change of overlay.db; otherwise its lookup is queued and the file
 * manager is told later (update_complete). */

#include <fcntl.h>
#include <nautilus-extension.h>
#include <string.h>
#include <unistd.h>

#include "iconext/nautilus/OverlayHost.h"

/* The changes of overlay.db come in bursts (a transfer rewrites many rows):
 * they are gathered into one refresh at most every so many milliseconds. */
#define VEXIL_REFRESH_DELAY_MS 500
/* At most so many lookups are out at once; an item asked beyond them is
 * answered at once from what was last known of it (or with no emblem) and
 * asked about again once the queue has emptied. */
#define VEXIL_QUEUE_LIMIT 32
/* While overlay.db stays locked beyond the handlers' own waits, the worker
 * asks again after this pause. */
#define VEXIL_LOCKED_RETRY_US (100 * 1000)
/* What is known of items is dropped whole beyond so many of them. */
#define VEXIL_KNOWN_LIMIT 20000

#define VEXIL_TYPE_NAUTILUS_PROVIDER (vexil_nautilus_provider_get_type())
G_DECLARE_FINAL_TYPE(VexilNautilusProvider, vexil_nautilus_provider, VEXIL, NAUTILUS_PROVIDER,
                     GObject)

struct _VexilNautilusProvider {
  GObject parent;
  VexilOverlayHost* host;
  /* overlay.db and its write-ahead log, where the client's commits land
   * until they are moved into the file. */
  GFileMonitor* monitors[2];
  guint refresh; /* the pending refresh's source, 0 when none */
  /* The files answered in a sync folder and still alive (weakly held). */
  GHashTable* answered;
  /* Path -> VexilKnown: the last answer for each item, and when. */
  GHashTable* known;
  /* Counts the changes of overlay.db and the ends of locks on it: an answer
   * of an earlier count is old. Atomic: the worker counts the lock's ends. */
  gint generation;
  GThreadPool* worker;
  GMainContext* context; /* the main thread's, where answers are delivered */
  guint pending;         /* lookups out: queued, running or being delivered */
  gboolean overflowed;   /* an item was answered from old knowledge */
  /* The file that VEXIL_NAUTILUS_TRACE names, -1 without: each answer the
   * file manager is given for an item of a sync folder is added to it as a
   * line "<path>\t<emblem>" ("-" for none), and each lookup queued as
   * "<path>\t?" (its answer to come), so that a file manager at work can be
   * watched from outside. */
  int trace;
};

typedef struct {
  const char* emblem; /* the host's text, or NULL for none */
  gint generation;
  /* The client was running when the item was read: an answer given while
   * it was not (no emblem) is old once it runs, though overlay.db is the
   * same. */
  gboolean running;
} VexilKnown;

/* One queued lookup: the file manager's handle of the operation. The worker
 * reads `path` and writes `emblem`, `waited`, `running` and `generation` (the
 * count as the file was read); everything else is the main thread's.
 * GLib hands the lookup over through its queues with locks of its own that
 * the thread checker does not see; `stage` makes each hand-over an ordering
 * of ours (a release by the side that wrote, an acquire by the side that
 * reads). */
enum { VEXIL_LOOKUP_QUEUED = 1, VEXIL_LOOKUP_ANSWERED = 2 };
typedef struct {
  gint stage;
  VexilNautilusProvider* self; /* a reference: the provider outlives it */
  NautilusFileInfo* file;      /* a reference */
  GClosure* done;              /* a reference */
  char* path;
  const char* emblem;
  gboolean waited; /* overlay.db was locked at first: the worker waited */
  gint generation;
  gboolean running;
  gboolean cancelled;
} VexilLookup;

static void vexil_info_provider_init(NautilusInfoProviderInterface* iface);
static void vexil_menu_provider_init(NautilusMenuProviderInterface* iface);

G_DEFINE_DYNAMIC_TYPE_EXTENDED(VexilNautilusProvider, vexil_nautilus_provider, G_TYPE_OBJECT, 0,
                               G_IMPLEMENT_INTERFACE_DYNAMIC(NAUTILUS_TYPE_INFO_PROVIDER,
                                                             vexil_info_provider_init)
                                   G_IMPLEMENT_INTERFACE_DYNAMIC(NAUTILUS_TYPE_MENU_PROVIDER,
                                                                 vexil_menu_provider_init))

/* The local file name of a file: NULL for another scheme, another host or
 * a name the URI cannot stand for (such as an escaped "/"). */
static char* vexil_local_path(NautilusFileInfo* file) {
  char* uri = nautilus_file_info_get_uri(file);
  char* host = NULL;
  char* path = uri ? g_filename_from_uri(uri, &host, NULL) : NULL;
  if (path && host && g_ascii_strcasecmp(host, "localhost") != 0) {
    g_clear_pointer(&path, g_free);
  }
  g_free(host);
  g_free(uri);
  return path;
}

static void vexil_trace(VexilNautilusProvider* self, const char* path, const char* emblem) {
  if (self->trace < 0) return;
  char* line = g_strdup_printf("%s\t%s\n", path, emblem ? emblem : "-");
  /* One write of a short line to a file opened to append: lines of
   * several processes never mix. */
  const ssize_t written = write(self->trace, line, strlen(line));
  (void)written;
  g_free(line);
}

static void vexil_file_gone(gpointer data, GObject* file) {
  VexilNautilusProvider* self = data;
  g_hash_table_remove(self->answered, file);
}

static void vexil_remember(VexilNautilusProvider* self, NautilusFileInfo* file) {
  if (g_hash_table_contains(self->answered, file)) return;
  g_hash_table_add(self->answered, file);
  g_object_weak_ref(G_OBJECT(file), vexil_file_gone, self);
}

/* Lets go of every answered file; with `invalidate` the file manager is told
 * to ask about each again. */
static void vexil_forget_all(VexilNautilusProvider* self, gboolean invalidate) {
  GList* files = g_hash_table_get_keys(self->answered);
  g_hash_table_remove_all(self->answered);
  for (GList* it = files; it; it = it->next) {
    g_object_weak_unref(G_OBJECT(it->data), vexil_file_gone, self);
    if (invalidate) nautilus_file_info_invalidate_extension_info(NAUTILUS_FILE_INFO(it->data));
  }
  g_list_free(files);
}

static gboolean vexil_refresh(gpointer data) {
  VexilNautilusProvider* self = data;
  self->refresh = 0;
  vexil_forget_all(self, TRUE);
  return G_SOURCE_REMOVE;
}

static void vexil_schedule_refresh(VexilNautilusProvider* self) {
  if (self->refresh == 0) {
    self->refresh = g_timeout_add(VEXIL_REFRESH_DELAY_MS, vexil_refresh, self);
  }
}

static void vexil_state_changed(GFileMonitor* monitor, GFile* file, GFile* other,
                                GFileMonitorEvent event, gpointer data) {
  VexilNautilusProvider* self = data;
  (void)monitor;
  (void)file;
  (void)other;
  (void)event;
  g_atomic_int_inc(&self->generation);
  vexil_schedule_refresh(self);
}

static void vexil_know(VexilNautilusProvider* self, const char* path, const char* emblem,
                       gint generation, gboolean running) {
  VexilKnown* known = g_hash_table_lookup(self->known, path);
  if (known && generation - known->generation < 0) return;
  if (!known) {
    if (g_hash_table_size(self->known) >= VEXIL_KNOWN_LIMIT) g_hash_table_remove_all(self->known);
    known = g_new0(VexilKnown, 1);
    g_hash_table_insert(self->known, g_strdup(path), known);
  }
  known->emblem = emblem;
  known->generation = generation;
  known->running = running;
}

/* On the worker: asks until overlay.db lets the handlers read it. */
static void vexil_lookup_run(gpointer data, gpointer unused);

/* On the main thread: the answer reaches the file and the file manager. */
static gboolean vexil_lookup_deliver(gpointer data) {
  VexilLookup* lookup = data;
  VexilNautilusProvider* self = lookup->self;
  g_assert(g_atomic_int_get(&lookup->stage) == VEXIL_LOOKUP_ANSWERED);
  self->pending--;
  /* The lock has ended (the worker counted its end): every answered file is
   * asked about again at once, since whoever held the lock may have changed
   * the file (its monitor reports the change later, if at all). */
  if (lookup->waited && self->refresh == 0) self->refresh = g_idle_add(vexil_refresh, self);
  vexil_know(self, lookup->path, lookup->emblem, lookup->generation, lookup->running);
  if (!lookup->cancelled) {
    if (lookup->emblem) nautilus_file_info_add_emblem(lookup->file, lookup->emblem);
    vexil_trace(self, lookup->path, lookup->emblem);
    vexil_remember(self, lookup->file);
    nautilus_info_provider_update_complete_invoke(lookup->done, NAUTILUS_INFO_PROVIDER(self),
                                                  (NautilusOperationHandle*)lookup,
                                                  NAUTILUS_OPERATION_COMPLETE);
    /* overlay.db changed while the item was looked up: the answer may be
     * old, so the file manager asks again. */
    if (lookup->generation != g_atomic_int_get(&self->generation)) {
      nautilus_file_info_invalidate_extension_info(lookup->file);
    }
  }
  if (self->pending == 0 && self->overflowed) {
    self->overflowed = FALSE;
    vexil_schedule_refresh(self);
  }
  g_object_unref(lookup->file);
  g_closure_unref(lookup->done);
  g_free(lookup->path);
  g_free(lookup);
  g_object_unref(self);
  return G_SOURCE_REMOVE;
}

static void vexil_lookup_run(gpointer data, gpointer unused) {
  VexilLookup* lookup = data;
  (void)unused;
  g_assert(g_atomic_int_get(&lookup->stage) == VEXIL_LOOKUP_QUEUED);
  VexilNautilusProvider* self = lookup->self;
  const char* emblem = NULL;
  /* Taken before the file is read: a change after it makes the answer old. */
  lookup->generation = g_atomic_int_get(&self->generation);
  /* Before the read: a client that starts after it makes the answer old. */
  lookup->running = vexil_overlay_host_client_running();
  while (!vexil_overlay_host_lookup(self->host, lookup->path, &emblem)) {
    lookup->waited = TRUE;
    g_usleep(VEXIL_LOCKED_RETRY_US);
  }
  /* Read after the lock's end: this answer is of the file as it is now, and
   * whatever was answered before it is old. */
  if (lookup->waited) lookup->generation = g_atomic_int_add(&self->generation, 1) + 1;
  GMainContext* context = self->context;
  lookup->emblem = emblem;
  g_atomic_int_set(&lookup->stage, VEXIL_LOOKUP_ANSWERED);
  /* Always through the context's queue: g_main_context_invoke would run the
   * delivery right here while no thread happens to own the context. */
  GSource* source = g_idle_source_new();
  g_source_set_callback(source, vexil_lookup_deliver, lookup, NULL);
  g_source_attach(source, context);
  g_source_unref(source);
}

static NautilusOperationResult vexil_update_file_info(NautilusInfoProvider* provider,
                                                      NautilusFileInfo* file,
                                                      GClosure* update_complete,
                                                      NautilusOperationHandle** handle) {
  VexilNautilusProvider* self = VEXIL_NAUTILUS_PROVIDER(provider);
  vexil_overlay_host_refresh_folders(self->host);
  char* path = vexil_local_path(file);
  /* Before the list's first reading every local item is looked up: the
   * worker reads the list first. */
  if (!path || (vexil_overlay_host_folders_known(self->host) &&
                !vexil_overlay_host_in_sync_folder(self->host, path))) {
    g_free(path);
    return NAUTILUS_OPERATION_COMPLETE;
  }
  const VexilKnown* known = g_hash_table_lookup(self->known, path);
  /* A stopped client shows nothing: its item is looked up (which also lets
   * go of the file) rather than answered from what it showed before. */
  const gboolean fresh = known && known->generation == g_atomic_int_get(&self->generation) &&
                         known->running && vexil_overlay_host_client_running();
  if (fresh || self->pending >= VEXIL_QUEUE_LIMIT || !update_complete || !handle) {
    if (known && known->emblem) nautilus_file_info_add_emblem(file, known->emblem);
    vexil_trace(self, path, known ? known->emblem : NULL);
    vexil_remember(self, file);
    if (!fresh && self->pending >= VEXIL_QUEUE_LIMIT) self->overflowed = TRUE;
    g_free(path);
    return NAUTILUS_OPERATION_COMPLETE;
  }
  VexilLookup* lookup = g_new0(VexilLookup, 1);
  lookup->self = g_object_ref(self);
  lookup->file = g_object_ref(file);
  lookup->done = g_closure_ref(update_complete);
  lookup->path = path;
  self->pending++;
  vexil_trace(self, path, "?");
  g_atomic_int_set(&lookup->stage, VEXIL_LOOKUP_QUEUED);
  g_thread_pool_push(self->worker, lookup, NULL);
  *handle = (NautilusOperationHandle*)lookup;
  return NAUTILUS_OPERATION_IN_PROGRESS;
}

static void vexil_cancel_update(NautilusInfoProvider* provider, NautilusOperationHandle* handle) {
  (void)provider;
  ((VexilLookup*)handle)->cancelled = TRUE;
}

static void vexil_command_activated(NautilusMenuItem* item, gpointer data) {
  (void)data;
  vexil_overlay_host_send(g_object_get_data(G_OBJECT(item), "vexil-command"));
}

static GList* vexil_get_file_items(NautilusMenuProvider* provider, GList* files) {
  VexilNautilusProvider* self = VEXIL_NAUTILUS_PROVIDER(provider);
  vexil_overlay_host_refresh_folders(self->host);
  GPtrArray* paths = g_ptr_array_new_with_free_func(g_free);
  gboolean local = files != NULL;
  gboolean in_error = FALSE;
  for (GList* it = files; it && local; it = it->next) {
    char* path = vexil_local_path(NAUTILUS_FILE_INFO(it->data));
    local = path != NULL;
    if (!path) break;
    const VexilKnown* known = g_hash_table_lookup(self->known, path);
    in_error = in_error || (known && vexil_overlay_host_is_error_emblem(known->emblem));
    g_ptr_array_add(paths, path);
  }
  VexilMenuCommands* commands =
      local ? vexil_overlay_host_commands(self->host, (const char* const*)paths->pdata, paths->len,
                                          in_error)
            : NULL;
  g_ptr_array_free(paths, TRUE);
  if (vexil_menu_commands_count(commands) == 0) {
    vexil_menu_commands_free(commands);
    return NULL;
  }
  NautilusMenuItem* top = nautilus_menu_item_new("VexilNautilus::Menu",
                                                 vexil_menu_commands_title(commands), NULL, NULL);
  NautilusMenu* submenu = nautilus_menu_new();
  nautilus_menu_item_set_submenu(top, submenu);
  for (size_t i = 0; i < vexil_menu_commands_count(commands); ++i) {
    char* name = g_strconcat("VexilNautilus::", vexil_menu_command_name(commands, i), NULL);
    NautilusMenuItem* item =
        nautilus_menu_item_new(name, vexil_menu_command_label(commands, i), NULL, NULL);
    g_object_set_data_full(G_OBJECT(item), "vexil-command",
                           g_strdup(vexil_menu_command_text(commands, i)), g_free);
    g_signal_connect(item, "activate", G_CALLBACK(vexil_command_activated), NULL);
    nautilus_menu_append_item(submenu, item);
    g_object_unref(item);
    g_free(name);
  }
  g_object_unref(submenu);
  vexil_menu_commands_free(commands);
  return g_list_append(NULL, top);
}

static void vexil_info_provider_init(NautilusInfoProviderInterface* iface) {
  iface->update_file_info = vexil_update_file_info;
  iface->cancel_update = vexil_cancel_update;
}

static void vexil_menu_provider_init(NautilusMenuProviderInterface* iface) {
  iface->get_file_items = vexil_get_file_items;
}

static void vexil_nautilus_provider_init(VexilNautilusProvider* self) {
  self->host = vexil_overlay_host_new();
  vexil_overlay_host_refresh_folders(self->host);
  self->answered = g_hash_table_new(g_direct_hash, g_direct_equal);
  self->known = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free);
  self->context = g_main_context_ref_thread_default();
  const char* trace = g_getenv("VEXIL_NAUTILUS_TRACE");
  self->trace = trace && *trace ? open(trace, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600) : -1;
  /* One thread: the handlers read the file one lookup at a time anyway. */
  self->worker = g_thread_pool_new(vexil_lookup_run, NULL, 1, FALSE, NULL);
  const char* file = vexil_overlay_host_state_file(self->host);
  char* log = g_strconcat(file, "-wal", NULL);
  const char* watched[2] = {file, log};
  for (int i = 0; i < 2; ++i) {
    GFile* state = g_file_new_for_path(watched[i]);
    self->monitors[i] = g_file_monitor_file(state, G_FILE_MONITOR_NONE, NULL, NULL);
    if (self->monitors[i]) {
      g_signal_connect(self->monitors[i], "changed", G_CALLBACK(vexil_state_changed), self);
    }
    g_object_unref(state);
  }
  g_free(log);
}

static void vexil_nautilus_provider_dispose(GObject* object) {
  VexilNautilusProvider* self = VEXIL_NAUTILUS_PROVIDER(object);
  for (int i = 0; i < 2; ++i) {
    if (!self->monitors[i]) continue;
    g_signal_handlers_disconnect_by_data(self->monitors[i], self);
    g_file_monitor_cancel(self->monitors[i]);
    g_clear_object(&self->monitors[i]);
  }
  /* Every lookup holds the provider: none is out any more. */
  if (self->worker) {
    g_thread_pool_free(self->worker, FALSE, TRUE);
    self->worker = NULL;
  }
  g_clear_handle_id(&self->refresh, g_source_remove);
  if (self->answered) {
    vexil_forget_all(self, FALSE);
    g_clear_pointer(&self->answered, g_hash_table_unref);
  }
  G_OBJECT_CLASS(vexil_nautilus_provider_parent_class)->dispose(object);
}

static void vexil_nautilus_provider_finalize(GObject* object) {
  VexilNautilusProvider* self = VEXIL_NAUTILUS_PROVIDER(object);
  g_clear_pointer(&self->known, g_hash_table_unref);
  g_clear_pointer(&self->context, g_main_context_unref);
  if (self->trace >= 0) close(self->trace);
  vexil_overlay_host_free(self->host);
  G_OBJECT_CLASS(vexil_nautilus_provider_parent_class)->finalize(object);
}

static void vexil_nautilus_provider_class_init(VexilNautilusProviderClass* klass) {
  G_OBJECT_CLASS(klass)->dispose = vexil_nautilus_provider_dispose;
  G_OBJECT_CLASS(klass)->finalize = vexil_nautilus_provider_finalize;
}

static void vexil_nautilus_provider_class_finalize(VexilNautilusProviderClass* klass) {
  (void)klass;
}

static GType vexil_types[1];

G_MODULE_EXPORT void nautilus_module_initialize(GTypeModule* module) {
  vexil_nautilus_provider_register_type(module);
  vexil_types[0] = VEXIL_TYPE_NAUTILUS_PROVIDER;
}

G_MODULE_EXPORT void nautilus_module_shutdown(void) {}

G_MODULE_EXPORT void nautilus_module_list_types(const GType** types, int* num_types) {
  *types = vexil_types;
  *num_types = G_N_ELEMENTS(vexil_types);
}
