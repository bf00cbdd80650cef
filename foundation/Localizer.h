#pragma once
// CLocalizer: message ids turned into the texts of the user's language, from the
// package's translation document, and the document's text direction.
#include "foundation/DomParser.h"
#include "foundation/WideString.h"

// Printable area and command of one paper size, as the core module reads it.
#pragma pack(push, 1)
struct PaperData
{
    short nLeft;
    short nTop;
    short nRight;
    short nBottom;
    short nStartX;
    short nStartY;
    short nWidth;
    short nHeight;
    wchar_t szCommand[32];   // "PCLCOMMAND", or the item's id; always terminated
};
#pragma pack(pop)
static_assert(sizeof(PaperData) == 80, "paper data record is 80 bytes");

// Text direction as the owner keeps it.
enum
{
    kTextDirectionUnknown = 0,
    kTextDirectionLeftToRight = 1,
    kTextDirectionRightToLeft = 2,
};

class CLocalizer
{
public:
    CLocalizer();
    virtual ~CLocalizer();

    // Fills *pTextDirection when it is still unknown.
    void Load(int* pTextDirection);
    // The text for id in group, falling back to the "Common" group; the id itself
    // when the document has neither.
    CString Translate(const wchar_t* group, const wchar_t* id);

    CDomParser m_document;

private:
    CLocalizer(const CLocalizer&) = delete;
    CLocalizer& operator=(const CLocalizer&) = delete;

    bool FirstValueText(IXMLDOMNodeList* list, CString& text);
};
