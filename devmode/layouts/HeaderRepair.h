#pragma once
// The extended validation of the three driver types, one algorithm over each class's
// header fields: the gate; the reference (the object's own, else a new object of the
// class from the printer's stored default or scratch); the header and size fields that
// differ from the reference's, one trace line each; the public default source brought
// into agreement with the paper source or the paper type; then the base's feature steps.
#include "devmode/DevMode.h"

#include <windows.h>

#include <cstddef>

// Where a header field lies.
enum class HeaderPlace : unsigned char
{
    Public,    // the public part
    Private,   // from the start of the private part (the core record, UNIDEVMODE)
    Oem,       // from the start of the plug-ins' OEM block
};

struct HeaderField
{
    const wchar_t* pszName;   // as the trace names it
    HeaderPlace place;
    unsigned short nOffset;
    unsigned char cb;         // 2 or 4
    bool bSigned;             // traced as a signed 16-bit value
    DWORD dwFieldsBit;        // repaired only while this record's dmFields has it; 0: always
    bool bRecordSize;         // the record's private size: the buffer grows to hold it
};

struct HeaderLayout
{
    const wchar_t* pszClass;
    const HeaderField* pFields;
    size_t nFields;
    // The core record's field that places the OEM block; kNoOemBlock without one.
    unsigned short offCoreFullSize;
    // The class's check of a record of cbAvail bytes, without a trace line.
    int (*pfnCheck)(const DEVMODEW* pdm, unsigned int cbAvail);
    // This object's OEM block; null when it has none.
    BYTE* (*pfnOwnOem)(CDevMode* p);
    // A new object of the class from the printer's stored default, else scratch.
    IDevMode* (*pfnNewReference)(IConfigurator* pConfigurator);
};

constexpr unsigned short kNoOemBlock = 0xFFFF;

extern const HeaderLayout kPsHeader;
extern const HeaderLayout kPclHeader;
extern const HeaderLayout kUniHeader;

// IDevMode::ValidateEx of a layout object: 0 when the gate finds nothing to do or no
// reference can be made; else 1 when the header, the default source or a feature step
// changed the object, or the final Validate answered 1.
unsigned int ValidateLayout(CDevMode* pObject, const HeaderLayout& layout, BOOL bResolveStored);
