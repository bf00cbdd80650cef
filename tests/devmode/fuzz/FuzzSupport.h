#pragma once
// What the DEVMODE fuzz programs share: the random source, the report of a fault with the
// case, the seed and the record being run, a model with rules in every step of a
// validation pass, a record as an object holds it, and a dump checked against its room.
#include "devmode/IDevMode.h"

#include <windows.h>

#include <random>
#include <string>
#include <vector>

typedef std::mt19937 Rng;

inline unsigned Pick(Rng& rng, unsigned n)
{
    return static_cast<unsigned>(rng() % n);
}

// An access violation, a stack overflow or a division by zero prints the program, the
// case and the seed (and the bytes of *ppRecord in hexadecimal while it is set), then ends
// the process with exit code 3.
void CatchFaults(const char* pszProgram, const volatile unsigned* pnCase, const unsigned* pnSeed,
                 const std::vector<unsigned char>* volatile* ppRecord = nullptr);

// The capabilities of a model with rules in every step of a pass (locks, constraints,
// driver defaults, eco options, storage and secure release, special pages), for Model().
extern const char kRichModelCapabilities[];

// The object's record as far as it holds it (GetSize bytes); empty without a record.
std::vector<unsigned char> HeldBytes(IDevMode* p);

// p's DumpDifferences with pOther into cch WCHARs that end at a page without access, eight
// marked WCHARs before them. The first fault found ("written before the buffer", "the
// object's DEVMODE changed", "a result without a buffer", "no terminator inside the
// buffer", "the result is not the text's length"), or null; *pText gets the text written.
const char* RunDump(IDevMode* p, const DEVMODEW* pOther, unsigned cch, std::wstring* pText = nullptr);
