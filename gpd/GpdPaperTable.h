#pragma once
// The standard paper keywords of the GPD language: DMPAPER number, size and the flags
// that make an item metric or an envelope. Papers not listed take their number and size
// from the file's page dimensions instead.
#include <string_view>

struct PaperInfo
{
    int dmPaperSize;   // the DMPAPER_ constant of the same name
    int nWidth;        // tenths of a millimetre
    int nHeight;
    bool bMetric;
    bool bEnvelope;
};

struct GpdPaperRow
{
    const char* pszKeyword;   // case-sensitive
    PaperInfo info;
};

constexpr int kGpdPaperCount = 103;
extern const GpdPaperRow g_gpdPapers[];

// The row of exactly this keyword; null when the table lacks it.
const PaperInfo* FindGpdPaper(std::string_view keyword);
