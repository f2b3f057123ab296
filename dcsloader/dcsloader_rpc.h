// DcsLoaderRpc: the interface the loader serves, as its stubs fix it.
//   704d3ef4-f563-4eb1-bd99-5bd8835679f4 version 1.0, NDR 2.0, with pipes.
//   procedure 0: GetSensorDensity([in] long, [in, out] DensityCharPipe*)
//   procedure 1: NoOperation()
#pragma once

#include <cstddef>

#include "platform/rpc/rpc.h"

// An RPC pipe of char.
typedef struct pipe_DensityCharPipe {
  void (*pull)(char* state, char* buf, unsigned long esize, unsigned long* ecount);
  void (*push)(char* state, char* buf, unsigned long ecount);
  void (*alloc)(char* state, unsigned long bsize, char** buf, unsigned long* bcount);
  char* state;
} DensityCharPipe;

extern RPC_IF_HANDLE DcsLoaderRpc_v1_0_s_ifspec;

// The manager routines.
void GetSensorDensity(long ignored, DensityCharPipe* pipe);
void NoOperation(void);

// The memory callbacks of the stubs.
void* MIDL_user_allocate(size_t size);
void MIDL_user_free(void* block);
