// The ModelDatabase: for the whole process, one ModelRecord per driver name
// that has been asked for, with the version stamp of the global tables, kept
// up to date from the binary caches or, in the user-interface plug-in, from
// the data files (which then rewrites the caches).
//
// Memory. Callers keep record pointers without the lock, so a growth never
// moves a record that was handed out:
//   - user-interface plug-in: a chain of blocks. The first is a zeroed,
//     movable, shareable global block of 16 + 18056 bytes (the header and
//     the first record), locked once and kept locked; every further record
//     gets a block of its own (a 16-byte link, then the record), locked the
//     same way and linked to the end of the chain. A record therefore stays
//     where it is for the life of the database and sees every reload.
//   - rendering plug-in: one zeroed fixed block of 16 + count * 18056 bytes;
//     every growth allocates a new block one record larger, copies the header
//     and the records into it and keeps the old block allocated, so that a
//     pointer into it stays readable (it sees the record as it was at the
//     growth; later reloads go to the new copy). Every block is freed with
//     the database.
//
// Caches. A cache file is outside input: after a load every count is held
// to its table's capacity, every index and screen slot is checked and every
// name must end inside its field; a file that fails is stale (rebuilt by the
// user-interface plug-in, refused by the rendering plug-in). The screen table
// pointers of ModelCaps go into the file as slot numbers (1..18, 0 for
// none) and come back as pointers into this process's tables. Files are
// written under a temporary name and renamed over the old one, so a reader
// in another process sees the old file or the new one, never half of one.
#pragma once

#include "platform/base/types.h"
#include "settings/model_record.h"
#include "interfaces/private_devmode.h"

// The record whose ModelCaps driver name equals driverName (CompareAsciiNoCase),
// the first in the database; NULL for a NULL or empty name, no database or
// no match. Takes no lock.
ModelRecord* FindModelRecord(LPCWSTR driverName);

// The ModelDefaults whose driver name equals driverName, compared the same
// way; NULL otherwise. Takes no lock.
ModelDefaults* FindModelDefaults(LPCWSTR driverName);

// The database header, or NULL while there is no database.
const ModelDatabaseHeader* GetModelDatabaseHeader(void);

// The cache file of a data file: the cache folder, a backslash unless the
// folder ends with one, the [section] key value of the DriverDatFile (a file
// name) cut at its first '.', and ".cah". FALSE (out "") when the key gives
// no name, the cache folder is unknown or the result does not fit.
BOOL BuildCacheFileName(LPCWSTR section, LPCWSTR key, LPWSTR out, DWORD outChars);

// The four current data versions of driverName (two zeros after them):
// [VERSION] Ver of InitDataFile2, InitDataFile3, and the driver's DefaultFile
// and CustomFile. A missing file or key reads as 0.
void ReadCurrentDataVersions(LPCWSTR driverName, DataVersions* out);

// The data versions as records and DEVMODEs carry them. Two stamps are the
// same when their four version numbers are; a stamp is the four numbers
// followed by two zeros.
BOOL SameDataVersions(const DataVersions& a, const DataVersions& b);
void StampDataVersions(DataVersions* out, const DataVersions& from);
// Stamps the four numbers and two zeros into a DEVMODE's private part.
void StampDataVersions(PrivateDevMode* out, const DataVersions& from);
// The four numbers a driver DEVMODE carries (the zeros after them 0); FALSE
// with *out all 0 when the DEVMODE (dmSize + dmDriverExtra bytes) is too
// short to hold them.
BOOL GetDevModeDataVersions(const DEVMODEW* devmode, DataVersions* out);

// Frees the database and every block it used (plug-in unload, and the
// rendering plug-in's DrvDisableDriver). Records handed out are gone after it.
void FreeModelDatabase(void);

// ---- The user-interface plug-in's database (settings_data; the rendering
// plug-in's refresh from the caches alone is in model_database_caches.h).

// Finds or adds the record of driverName and brings it and the global tables
// up to date, from the caches when they are current, else from the data
// files (rewriting the caches). force non-zero rebuilds both from the data
// files. With versions: returns TRUE when the record's four versions differ
// from *versions, and stamps the record's versions (and two zeros) into
// *versions; without: FALSE. FALSE (versions untouched) when no record can
// be had (NULL or empty name, no memory).
BOOL RefreshModelDatabase(LPCWSTR driverName, DataVersions* versions, BOOL force);

// Fills the global tables from the GlobalTablesCache when it is accepted and
// stamped with the current versions (unless force); otherwise rebuilds them from the data
// files and writes the cache. Sets the tables-loaded flag. TRUE when the
// cache was used.
BOOL LoadGlobalTables(const DataVersions* current, BOOL force);

// Fills record from the driver's ModelCache when it is accepted, stamped with
// the current four versions and made for this driver name (unless force);
// otherwise parses the data files and writes the cache. Sets the loaded
// flag. TRUE when the cache was used.
BOOL LoadModelRecord(LPCWSTR driverName, ModelRecord* record, const DataVersions* current, BOOL force);

// Write the caches (temporary name, then renamed over the old file). A file
// that cannot be written is skipped silently.
void WriteGlobalTablesCache(void);
void WriteModelCache(LPCWSTR driverName, const ModelRecord* record);

// Driver upgrade: frees the database and deletes both cache files of
// driverName (the GlobalTablesCache and its ModelCache).
void DiscardModelDatabase(LPCWSTR driverName);


// Cache checks, shared by both plug-ins and the fuzz target. Both take an
// image as read from the file (its first word already checked), check and
// fix it in place, and return FALSE when it must be treated as stale.
// AcceptModelCacheImage turns the stored screen slots into this process's
// table pointers.
BOOL AcceptGlobalTablesImage(GlobalTablesCache* image);
BOOL AcceptModelCacheImage(ModelCache* image);
// The record as written into a ModelCache (pointers as slot numbers).
void MakeModelCacheImage(const ModelRecord* record, ModelCache* image);
