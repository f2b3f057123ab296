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
