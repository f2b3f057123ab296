// Whole binary cache files, read into one block and checked for their size.
#pragma once

#include "platform/base/types.h"

// Opens the file for reading (others may read it too), allocates a zeroed
// fixed block of size bytes (GlobalAlloc) and reads size bytes into it. The
// file is taken only when size bytes were read (a longer file is read up to
// size) and the block's first 32-bit little-endian word equals size; then
// *block is the block and the open handle is returned, and the caller gives
// both back with ReleaseCacheBuffer. Otherwise nothing stays open or
// allocated, *block is NULL and the result is INVALID_HANDLE_VALUE (the last
// error: that of the open, ERROR_NOT_ENOUGH_MEMORY, or ERROR_INVALID_DATA for
// a short file or a wrong first word).
HANDLE ReadSizedFile(LPCWSTR path, DWORD size, LPVOID* block);

// Closes the handle and frees the block of a ReadSizedFile; either may be
// NULL (or the handle INVALID_HANDLE_VALUE) and is then left alone.
void ReleaseCacheBuffer(HANDLE file, LPVOID block);

// ReadSizedFile for a file this process reads again and again (each load of
// a plug-in reads its caches anew): a file whose size and write and creation
// times are those it had when this process last read it is not read again,
// its bytes come from that read. Times are trusted only when they lay more
// than a few clock ticks before that read began (a later write stamps the
// file with a later tick) and are finer than whole milliseconds (file systems
// with coarse times are always read). Returns a zeroed fixed block of size
// bytes (give it back with ReleaseCacheBuffer(INVALID_HANDLE_VALUE, block))
// on the terms of ReadSizedFile, or NULL with its last error. Nothing stays
// open; the kept bytes are the process's own memory, not global blocks.
LPVOID ReadKeptSizedFile(LPCWSTR path, DWORD size);
