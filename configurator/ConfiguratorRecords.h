#pragma once
// The records a configurator fills for the driver's user-interface core module about
// watermarks and custom papers. The user's stored watermarks and custom papers have the
// same layouts, so the records are read from the registry as they are stored.
#include <cstddef>

#pragma pack(push, 2)
// One watermark; also the layout of the Watermark feature's data.
struct WatermarkData
{
    unsigned short nTextSize;
    unsigned short nAngle;
    unsigned short bFirstPageOnly;   // 1 or 0
    unsigned short nReserved1;
    unsigned int nColor;
    wchar_t szText[257];       // zero-terminated within the field
    wchar_t szFaceName[33];    // zero-terminated within the field
    unsigned short nReserved2;
};

// A paper size in tenths of a millimetre with its name.
struct CustomPaperData
{
    unsigned short nPaperValue;   // the question: a model paper value, or 0x7000 and up
    unsigned short nLength;
    unsigned short nWidth;
    wchar_t szName[32];           // zero-terminated within the field
    unsigned short nReserved;
};
#pragma pack(pop)

static_assert(sizeof(WatermarkData) == 594, "watermark record is 594 bytes");
static_assert(offsetof(WatermarkData, nAngle) == 2, "watermark angle at 2");
static_assert(offsetof(WatermarkData, bFirstPageOnly) == 4, "watermark first-page flag at 4");
static_assert(offsetof(WatermarkData, nColor) == 8, "watermark colour at 8");
static_assert(offsetof(WatermarkData, szText) == 12, "watermark text at 12");
static_assert(offsetof(WatermarkData, szFaceName) == 526, "watermark face name at 526");
static_assert(offsetof(WatermarkData, nReserved2) == 592, "watermark tail at 592");

static_assert(sizeof(CustomPaperData) == 72, "custom paper record is 72 bytes");
static_assert(offsetof(CustomPaperData, nLength) == 2, "paper length at 2");
static_assert(offsetof(CustomPaperData, nWidth) == 4, "paper width at 4");
static_assert(offsetof(CustomPaperData, szName) == 6, "paper name at 6");
static_assert(offsetof(CustomPaperData, nReserved) == 70, "paper tail at 70");

// Paper values from this one on are the user's own custom papers.
constexpr unsigned int kFirstCustomPaper = 0x7000;
