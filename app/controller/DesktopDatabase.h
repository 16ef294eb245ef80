#pragma once

#include <string>

#include "foundation/MyProcVersions.h"

namespace vexil {

// The life cycle of the signed-in account's database "sync.db" in its data
// folder (TDesktop.Path.myUserDir), with the check file that tells a crashed
// run, the import of an older version's XML state and the work tables
// cleared at sign-in. CheckDB, ConvertDB, ResetDB and ClearTables run on the
// data-load worker; ResetDB asks the user through the threaded dialog. The
// operations log under "TDesktop.<operation>".

// "sync.db" in the user's data folder, and its check file "sync.db.chk".
std::string GetFullDBName();
std::string GetCheckFileName();
// Makes the check file (one byte of value 1) when it is missing.
void CreateCheckFile();
void DeleteCheckFile();
bool ExistsCheckFile();

// At sign-in: a missing database, or a file that is none (set aside first
// as "sync.db.bad", numbered, with its companion files), is made anew; one
// written by the REST client is made anew with its top-level folder path
// remembered; an older one is upgraded (or made anew when that fails). A
// check file left by a crashed run gives the usage event "Reanalize";
// otherwise it is made. Raises what fails.
void CheckDB();
// From the zero version: a new database, into which an older version's
// "sync.xml" and its per-folder files are imported (each folder's items and
// transfers in one transaction), the files then moved to the Trash with
// "shistory.xml"; true. From another version: the upgrade's answer. False
// (logged) on failure, the legacy files left where they are.
bool ConvertDB(TProgramVersion oldVersion);
// Closes every connection, deletes "sync.db" with its "-wal", "-shm" and
// "-journal" files (asking OK/Cancel while that fails; Cancel raises
// TDBException), makes the tables and stores the running version. With
// ATryGetOldFolderPath the top-level folder path of the old rows is
// remembered first. Raises what fails.
void ResetDB(bool ATryGetOldFolderPath);
// The work tables at sign-in, after the folders and the history were
// loaded: orphan rows, the queue, the listing cache, the upload information
// (only when every top-level root is synced) and unfinished transfers
// stopped. Raises what fails.
void ClearTables();
// Config "version"; the zero version without a database or on error.
TProgramVersion GetDBVersion();
// The database exists and its Config "RESTversion" is above the zero version.
bool CheckDBRest();
bool CheckToRestConvert();

// The remembered local path of the previous top-level sync folder.
bool OldFolderPathExists();
// With AForce looked up again: from the stored folders in row order
// (FromDB), else from the active sync folder. Raises lookup failures.
std::string GetOldFolderPath(bool AForce, bool FromDB);
void ClearOldFolderPath();
// Forgets it and asks for the folder status to be shown again.
void UsingOldFolderPathDone();

}  // namespace vexil
