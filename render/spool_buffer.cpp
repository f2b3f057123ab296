// The job's output buffer and the plane block collectors.
#include "render/spool_buffer.h"

#include "platform/base/memory.h"
#include "platform/spooler/spooler.h"
#include "render/render_pdev.h"

// Collects the job stream in a fixed buffer that goes to WritePrinter when full or on FlushSpool,
// and manages the zero-filled line blocks of the planes. AllocateSpoolBuffer must succeed before
// AppendToSpool, which otherwise sets kJobWriteError. WritePointer equals Base + Fill between
// successful calls, so the two move together. Both free functions reset their records to empty,
// which lets them run twice and lets a later allocation start afresh.
BOOL AllocateSpoolBuffer(RenderPdev* pdev) {
  if (!pdev) return FALSE;
  SpoolBuffer& spool = pdev->SpoolBuffer;
  if (spool.Base) return TRUE;
  BYTE* base = static_cast<BYTE*>(GlobalAlloc(GPTR, kSpoolBufferSize));
  if (!base) return FALSE;
  spool.Base = base;
  spool.WritePointer = base;
  spool.Fill = 0;
  spool.Capacity = kSpoolBufferSize;
  return TRUE;
}

BOOL AppendToSpool(RenderPdev* pdev, const void* bytes, DWORD length, DWORD* count) {
  // Tested before the pointers, so an empty append succeeds even without a record or bytes.
  if (length == 0) {
    if (count) *count = 0;
    return TRUE;
  }
  if (!pdev || !bytes || !count) return FALSE;
  *count = length;
  SpoolBuffer& spool = pdev->SpoolBuffer;
  if (!spool.Base || spool.Capacity == 0 || spool.Fill > spool.Capacity) {
    pdev->JobFlags |= kJobWriteError;
    return FALSE;
  }
  const BYTE* from = static_cast<const BYTE*>(bytes);
  DWORD left = length;
  while (left > 0) {
    // With a capacity of 4096 and Fill at 4000, an append of 5000 bytes copies 96 and writes,
    // copies 4096 and writes, then leaves 808 waiting.
    DWORD room = spool.Capacity - spool.Fill;
    if (room > left) {
      CopyMemory(spool.WritePointer, from, left);
      spool.WritePointer += left;
      spool.Fill += left;
      return TRUE;
    }
    CopyMemory(spool.WritePointer, from, room);
    spool.WritePointer += room;
    spool.Fill += room;
    from += room;
    left -= room;
    DWORD written = 0;
    if (!WritePrinter(pdev->PrinterHandle, spool.Base, spool.Capacity, &written)) {
      pdev->JobFlags |= kJobWriteError;
      return FALSE;
    }
    spool.Fill = 0;
    spool.WritePointer = spool.Base;
  }
  return TRUE;
}

BOOL FlushSpool(RenderPdev* pdev) {
  if (!pdev) return FALSE;
  SpoolBuffer& spool = pdev->SpoolBuffer;
  if (!spool.Base || spool.Fill == 0) return TRUE;
  DWORD written = 0;
  BOOL ok = WritePrinter(pdev->PrinterHandle, spool.Base, spool.Fill, &written);
  // A short write counts as a failure too; Fill then keeps its value.
  if (!ok || written != spool.Fill) {
    pdev->JobFlags |= kJobWriteError;
    return FALSE;
  }
  spool.WritePointer = spool.Base;
  spool.Fill = 0;
  return TRUE;
}

void FreeSpoolBuffer(RenderPdev* pdev) {
  if (!pdev) return;
  if (pdev->SpoolBuffer.Base) GlobalFree(pdev->SpoolBuffer.Base);
  pdev->SpoolBuffer = SpoolBuffer{};
}

void FreePlaneBlockBuffers(RenderPdev* pdev) {
  if (!pdev) return;
  for (PlaneBlockBuffer& block : pdev->PlaneBlockBuffer) {
    if (block.Base) GlobalFree(block.Base);
    block = PlaneBlockBuffer{};
  }
}

BOOL AllocatePlaneBlockBuffers(RenderPdev* pdev, BOOL allPlanes, DWORD size) {
  if (!pdev) return FALSE;
  FreePlaneBlockBuffers(pdev);
  // The size has room for one line more than a block.
  if (size == 0) size = ((pdev->BlockLines ? pdev->BlockLines : kBlockLines) + 1) * pdev->BytesPerLine;
  if (size == 0) return FALSE;
  for (int plane = allPlanes ? 0 : kPlaneBlack; plane < kPlaneCount; ++plane) {
    PlaneBlockBuffer& block = pdev->PlaneBlockBuffer[plane];
    block.Base = static_cast<BYTE*>(GlobalAlloc(GPTR, size));
    if (!block.Base) {
      // All or nothing: planes already allocated are released as well.
      FreePlaneBlockBuffers(pdev);
      return FALSE;
    }
    block.WritePointer = block.Base;
    block.ByteCount = 0;
    block.Size = size;
  }
  return TRUE;
}
