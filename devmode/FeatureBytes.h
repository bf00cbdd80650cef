#pragma once
// Whole feature blocks read into buffers of the DEVMODE code's heap, and fields written
// into them: the frame of the trial settings and of validation, on any DEVMODE object.
#include "devmode/DevMode.h"

#include <memory>

// A block of the DEVMODE code's heap, freed with its holder.
struct CFreeBlock
{
    void operator()(void* p) const { g_pfnDevModeFree(p); }
};
typedef std::unique_ptr<BYTE, CFreeBlock> BlockHolder;

// An object made for one call (a clone, a reference), ended with Release(1) with its holder.
struct CReleaseObject
{
    void operator()(IDevMode* p) const { p->Release(1); }
};
typedef std::unique_ptr<IDevMode, CReleaseObject> ObjectHolder;

// A zero-filled buffer of cb bytes, empty when there is no memory.
BlockHolder NewBlock(unsigned int cb);
// The buffer for the whole block of a feature (*pcb its size), with the field
// [nOff, nOff + nLen) inside it; empty when the object has no such block, the field lies
// outside it, or there is no memory.
BlockHolder ReadWholeBlock(IDevMode* p, CapabilityType id, int nOff, int nLen, unsigned int* pcb);
// Writes nLen bytes at nOff of the feature's block; 1 when they differed (and were
// handed to the object), 0 when they were equal or the block cannot be read.
unsigned int WriteFeatureBytes(IDevMode* p, CapabilityType id, int nOff, int nLen, const void* pSrc);
