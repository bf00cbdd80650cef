#pragma once
// Helpers of the capability-model tests: byte strings from hex text, packing an object
// into bytes, and raising tests that run in a death-test child.
#include "model/Serializable.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Bytes = std::vector<BYTE>;

// "00 02 41" -> { 0x00, 0x02, 0x41 }; blanks are ignored.
Bytes Hex(const char* text);
std::string ToHex(const Bytes& bytes);

// The packed form of an object, written into a buffer of exactly the size it asks for.
// A template: rules, items and capabilities have two ISerializable bases.
template <class T>
Bytes Pack(const T& obj)
{
    UINT cb = obj.Serialize(nullptr, 0);
    Bytes out(cb);
    if (cb != 0) {
        UINT cbWritten = obj.Serialize(out.data(), cb);
        EXPECT_EQ(cb, cbWritten);
    }
    return out;
}

// Ends the process with the exception code when the structured exception nCode is
// raised as non-continuable; used inside EXPECT_EXIT, whose child runs the statement.
void ExitOnStructuredException(DWORD nCode);

inline bool ExitedWith(int nStatus, DWORD nCode)
{
    return static_cast<DWORD>(nStatus) == nCode;
}
