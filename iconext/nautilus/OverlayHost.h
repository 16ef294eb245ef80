#ifndef VEXIL_ICONEXT_NAUTILUS_OVERLAY_HOST_H
#define VEXIL_ICONEXT_NAUTILUS_OVERLAY_HOST_H

/* The file manager's side of the shell extension, for the adapter's C code:
 * it finds the overlay handlers as the Windows shell does (the identifier
 * keys in HKEY_LOCAL_MACHINE, each naming a class, whose key in
 * HKEY_CLASSES_ROOT names the module that serves it), asks them about local
 * files and turns the answer into one emblem, and builds and sends the
 * client's context-menu commands. Made and freed on the file manager's main
 * thread; the lookups of states (vexil_overlay_host_lookup) run on one worker
 * thread at a time, since they may wait for overlay.db, and the host reads
 * the sync-folder list on a thread of its own, since that may wait for the
 * registry file; everything else is quick, never waits for a file, and is
 * called on the main thread. Paths are local file
 * names (bytes, as the file system spells them). */

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct VexilOverlayHost VexilOverlayHost;
typedef struct VexilMenuCommands VexilMenuCommands;

/* Loads the registered handlers; a handler that cannot be loaded (missing
 * module, not a module, no such class) is left out. Never NULL. */
VexilOverlayHost* vexil_overlay_host_new(void);
/* Releases the handlers, then unloads their modules. */
void vexil_overlay_host_free(VexilOverlayHost* host);

/* Whether the path lies in one of the client's sync folders and is UTF-8
 * (the client keeps no other names): the files whose emblems change with
 * overlay.db. Answers from the list last read (none before the first
 * reading), so it never waits for the registry. */
int vexil_overlay_host_in_sync_folder(VexilOverlayHost* host, const char* path);
/* Whether the sync-folder list was read at least once. */
int vexil_overlay_host_folders_known(VexilOverlayHost* host);
/* Has the host's own reader thread read the list from the registry again
 * once it is due (never read, or read more than 5000 ms ago by the
 * program's clock) and no reading is under way. Never waits: the list read
 * before answers until the reading is done, however long the registry file
 * keeps the reader waiting; a reading the file refuses (locked beyond the
 * registry's wait, damaged) keeps that list and is due again after 1000 ms. */
void vexil_overlay_host_refresh_folders(VexilOverlayHost* host);
/* Sets `emblem` to the emblem of the item ("vexil-ok", "-update", "-error",
 * "-enable": Nautilus shows the theme's icon "emblem-" + name), or NULL for
 * none; the text lives as long as the host.
 * Answers 0 (and no emblem) when overlay.db was locked through the
 * handlers' waits, or the sync-folder list was never read and the registry
 * file refused its reading: the state is not known, and asking again later
 * answers it. Reads the sync-folder list first when it was never read. May wait for
 * the files: never on the file manager's main thread. */
int vexil_overlay_host_lookup(VexilOverlayHost* host, const char* path, const char** emblem);
/* Whether the emblem is the one of an item in error (the menu offers
 * "Retry" for it). */
int vexil_overlay_host_is_error_emblem(const char* emblem);
/* Whether the client runs (its mutex and main window): quick, for the main
 * thread. */
int vexil_overlay_host_client_running(void);
/* The file whose changes call for a refresh of the emblems (overlay.db);
 * the client's commits land first in its log beside it ("-wal"). */
const char* vexil_overlay_host_state_file(VexilOverlayHost* host);

/* The client's commands for the selected items: none (NULL) unless the
 * client runs and every item is one of the client's (as above); `in_error`:
 * one of them is known to be in error. Reads nothing of overlay.db. */
VexilMenuCommands* vexil_overlay_host_commands(VexilOverlayHost* host, const char* const* paths,
                                               size_t count, int in_error);
size_t vexil_menu_commands_count(const VexilMenuCommands* commands);
/* The command's name (unique, ASCII), its caption in the client's language
 * and the text that asks the client for it. */
const char* vexil_menu_command_name(const VexilMenuCommands* commands, size_t index);
const char* vexil_menu_command_label(const VexilMenuCommands* commands, size_t index);
const char* vexil_menu_command_text(const VexilMenuCommands* commands, size_t index);
/* The caption of the menu that holds the commands. */
const char* vexil_menu_commands_title(const VexilMenuCommands* commands);
void vexil_menu_commands_free(VexilMenuCommands* commands);

/* Sends a command text to the client's main window; nonzero when the
 * window took it. A text over the window's size limit is not sent. */
int vexil_overlay_host_send(const char* text);

#ifdef __cplusplus
}
#endif

#endif
