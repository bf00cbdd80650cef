// A configurator prepared from the sample package for an installed printer answers the
// slots of printer facts, texts, paper values and pages, called by their index as the
// driver's core module calls them.
#include "configurator/Configurator.h"

#include "configurator/ConfiguratorLifecycle.h"
#include "configurator/PrinterFacts.h"
#include "foundation/DomParser.h"

#include "ConfiguratorTestSupport.h"
#include "PackageFixture.h"
#include "SlotCalls.h"

#include <gtest/gtest.h>
#include <shlobj.h>
#include <winspool.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// What a list handed out holds, read through its layout.
std::vector<std::wstring> ListTexts(const void* pList)
{
    // Reads through the exported count and text calls, so an empty list gives an empty vector and
    // the order of entries is kept for the comparisons.
    std::vector<std::wstring> texts;
    for (int i = 0; i < ZepListCount(pList); ++i)
        texts.push_back(Text(ZepListText(pList, i)));
    return texts;
}

// Keeps its own copy of the address, because the pointer handed to the viewer need not outlive
// that call while the test compares the text afterwards.
std::wstring g_viewerAddress;
HWND WINAPI RecordingViewer(HWND, const wchar_t* pszFile, UINT, DWORD_PTR)
{
    g_viewerAddress = pszFile != nullptr ? pszFile : L"(null)";
    // A made-up window handle that is never used as a window. Seeing the same value come back
    // shows that the slot passes on the viewer's result.
    return reinterpret_cast<HWND>(static_cast<uintptr_t>(0x4711));
}

// Slots of the form () -> bool.
enum
{
    // These numbers are positions in the slot order the caller relies on, so they are written out
    // and must not be renumbered.
    kIsNetworkPrinter = 17,
    kIsPrinterOffline = 18,
    kIsFilePort = 19,
    kIsLptPort = 20,
    kIsUsbPort = 21,
    kIsPrintProcessorSet = 22,
    kIsDirectPrinting = 23,
    kIsRawOnly = 24,
    kIsRightToLeft = 61,
    kGetAutoConfiguration = 62,
    kAddRef = 75,
};

std::string Bytes(const void* p, size_t cb)
{
    // The explicit length keeps zero bytes. A 16-bit 9 is stored as 09 00, and a string built up
    // to the first zero would lose everything after the 09.
    return std::string(static_cast<const char*>(p), cb);
}

} // namespace

TEST(SamplePackageSlots, AnswersByIndex)
{
    AppDataFolders folders;
    PackageFixture package;
    for (const wchar_t* suffix : { L"c.xml", L"cf.xml", L"en.xml", L"f.xml", L"p.xml" }) {
        // File() takes just the ending, so each sample file lands under the fixture's common name
        // prefix, the same prefix the configurator is given below.
        std::wstring source = SourcePath(L"samples\\vl5100\\vl5100") + suffix;
        ASSERT_TRUE(CopyFileW(source.c_str(), package.File(suffix).c_str(), FALSE)) << WideToUtf8(source);
    }
    // The port name and the two attributes decide the answers expected below: LPT port, offline
    // and direct printing true, network, file and USB port false.
    TestPrinter printer(L"LPT1:", PRINTER_ATTRIBUTE_WORK_OFFLINE | PRINTER_ATTRIBUTE_DIRECT);
    ASSERT_TRUE(printer.IsInstalled());
    {
        // The inner scope ends this object before the configurator is created. The 1 stored here
        // is what makes kGetAutoConfiguration answer true.
        PrinterData data(printer.Name());
        ASSERT_TRUE(data.SetNumber(L"AutoConfiguration", 1));
    }
    // The driver's version file beside its data file.
    std::wstring dataFile = printer.DriverDataFile();
    // Guards the subtraction below: with fewer than four characters, size() - 4 would wrap round
    // and substr would keep the whole name.
    ASSERT_GT(dataFile.size(), 4u);
    // Swaps a four-character ending, so a name like "abc.dll" becomes "abc.ver".
    std::wstring versionFile = dataFile.substr(0, dataFile.size() - 4) + L".ver";
    ASSERT_TRUE(CopyFileW(SourcePath(L"samples\\vl5100\\vl5100.ver").c_str(), versionFile.c_str(), FALSE));

    void* o = new CConfigurator(package.File(L"").c_str());
    HANDLE hPrinter = nullptr;
    ASSERT_TRUE(OpenPrinterW(const_cast<wchar_t*>(printer.Name().c_str()), &hPrinter, nullptr));
    // The handle is needed for this call only and is closed right after it, so the slots called
    // later run without it.
    ZepSlotSetPrinterNameHandle(o, hPrinter);
    ClosePrinter(hPrinter);
    ZepSlotSetPrinterNameText(o, printer.Name().c_str());   // the same name: nothing read again
    // Takes a reference that ZepSlotRelease gives back near the end, so the object is still there
    // for ZepSlotDestroy.
    ASSERT_TRUE(ZepSlotQuestion(o, kAddRef));

    // The host program.
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    // The filler makes a missing terminator visible: leftover # characters would follow the path
    // and break the comparison. 300 characters leave room for the MAX_PATH buffer it is compared
    // with.
    std::vector<wchar_t> host(300, L'#');
    EXPECT_EQ(1u, ZepSlotGetApplicationName(o, host.data(), 300, 1));
    EXPECT_EQ(Text(self), Text(host.data()));

    // The printer and its port.
    const struct
    {
        int nSlot;
        bool bAnswer;
    } questions[] = {
        { kIsNetworkPrinter, false }, { kIsPrinterOffline, true }, { kIsFilePort, false },
        { kIsLptPort, true },         { kIsUsbPort, false },       { kIsPrintProcessorSet, false },
        { kIsDirectPrinting, true },  { kIsRawOnly, false },       { kIsRightToLeft, false },
        { kGetAutoConfiguration, true },
    };
    for (const auto& q : questions)
        EXPECT_EQ(q.bAnswer, ZepSlotQuestion(o, q.nSlot) != 0) << "slot " << q.nSlot;
    // Has to come after the table above, which expects kIsPrintProcessorSet to be false. This call
    // is what turns the answer to true.
    ZepSlotSetPrinterProcessor(o, printer.Name().c_str());
    EXPECT_TRUE(ZepSlotQuestion(o, kIsPrintProcessorSet));

    // Texts with placeholders from the model's messages and the version file.
    wchar_t text[128];
    ZepSlotGetTranslation(o, text, 128, L"Common", L"IDS_ABOUT_SERVICE");
    EXPECT_EQ(L"Call Vorlund service +1 555 0100 (driver 5.1.0.7)", Text(text));
    ZepSlotGetTranslation(o, text, 128, L"Common", L"IDS_ABOUT_INFO");
    EXPECT_EQ(L"Vorlund VL5100 colour laser printer", Text(text));

    // Eco options: toner saving yes, colour mode no (0), layout through pages per sheet.
    EXPECT_TRUE(ZepSlotIsEcoOption(o, ctTonerSave));
    EXPECT_FALSE(ZepSlotIsEcoOption(o, ctColorMode));
    EXPECT_TRUE(ZepSlotIsEcoOption(o, ctLayoutOptions));
    EXPECT_FALSE(ZepSlotIsEcoOption(o, ctDuplex));

    // Paper sizes from 1/300 inch to tenths of a millimetre.
    const struct
    {
        unsigned short nValue, nLength, nWidth;
        const char* pszName;
    } papers[] = { { 9, 2970, 2100, "A4" }, { 1, 2794, 2159, "Letter" }, { 11, 2100, 1480, "A5" } };
    for (const auto& paper : papers) {
        unsigned char record[72];
        std::memset(record, 0, sizeof record);
        // The value goes in as the low byte of a little-endian 16-bit field whose high byte is
        // already zero. That is enough for 9, 1 and 11, but a value above 255 would need both
        // bytes.
        record[0] = static_cast<unsigned char>(paper.nValue);
        ASSERT_TRUE(ZepSlotGetCustomPaperSize(o, record)) << paper.pszName;
        std::string expected = PackedBytes().U16(paper.nValue).U16(paper.nLength).U16(paper.nWidth).Bytes();
        // The name fills 32 UTF-16 units padded with zeros: "A4" gives two letters and 30 zeros.
        // With three 16-bit numbers before it and two bytes after it, that makes 6 + 64 + 2 = 72,
        // the size of the record.
        for (size_t i = 0; i < 32; ++i)
            expected += PackedBytes().U16(i < std::strlen(paper.pszName) ? paper.pszName[i] : 0).Bytes();
        expected += std::string(2, '\0');
        EXPECT_EQ(expected, Bytes(record, sizeof record)) << paper.pszName;
    }

    // Watermarks: the date placeholder and the model's record.
    EXPECT_TRUE(ZepSlotIsWatermarkPlaceholder(o, L"Today's date"));
    EXPECT_FALSE(ZepSlotIsWatermarkPlaceholder(o, L"Confidential"));
    wchar_t date[64] = {};
    // Passed by address, holding the room in characters on entry.
    unsigned int cchDate = 64;
    ASSERT_TRUE(ZepSlotGetWatermarkText(o, L"Today's date", date, &cchDate));
    wchar_t expectedDate[64] = {};
    // The expected date is built from the user's own short format, since a fixed text would fail
    // under other regional settings.
    GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, nullptr, nullptr, expectedDate, 64);
    EXPECT_EQ(Text(expectedDate), Text(date));
    unsigned char watermark[594];
    ASSERT_TRUE(ZepSlotGetWatermarkInfo(o, 1, watermark));
    // Four 16-bit fields and one 32-bit field make the 12 bytes compared here. The text follows at
    // offset 12 and the font name at 526, which leaves 514 bytes for the text.
    std::string head = PackedBytes().U16(24).U16(0).U16(1).U16(0).U32(0).Bytes();
    EXPECT_EQ(head, Bytes(watermark, 12));
    EXPECT_EQ(L"Today's date", Text(reinterpret_cast<const wchar_t*>(watermark + 12)));
    EXPECT_EQ(L"Arial", Text(reinterpret_cast<const wchar_t*>(watermark + 526)));
    ASSERT_TRUE(ZepSlotGetWatermarkInfo(o, 0, watermark));
    EXPECT_EQ(PackedBytes().U16(72).U16(45).U16(0).U16(0).U32(12632256).Bytes(), Bytes(watermark, 12));

    // Features and pages.
    void* node = reinterpret_cast<void*>(static_cast<uintptr_t>(0xA5A5A5A5A5A5A5A5ull));
    // The slot returns the address of the caller's variable and puts the node into it, so both are
    // checked. The node carries a reference that the test must release.
    ASSERT_EQ(&node, ZepSlotGetFeatureNode(o, &node, L"Duplex"));
    ASSERT_NE(nullptr, node);
    EXPECT_EQ(L"IDS_DUPLEX", Text(GetAttributeText(static_cast<IXMLDOMNode*>(node), L"NAME")));
    static_cast<IXMLDOMNode*>(node)->Release();
    ASSERT_EQ(&node, ZepSlotGetPageNode(o, &node, L"About"));
    ASSERT_NE(nullptr, node);
    EXPECT_EQ(L"About", Text(GetAttributeText(static_cast<IXMLDOMNode*>(node), L"ID")));
    static_cast<IXMLDOMNode*>(node)->Release();
    ZepSlotGetFeatureMessage(o, text, 128, L"Duplex", L"Tooltip");
    EXPECT_EQ(L"Prints on both sides of the sheet", Text(text));
    ZepSlotGetPageOfFeature(o, text, 128, L"Watermark");
    EXPECT_EQ(L"LayoutPopup", Text(text));
    ZepSlotGetPagePath(o, text, 128, L"CoverPage");
    EXPECT_EQ(L"Basic", Text(text));

    void* list = nullptr;
    EXPECT_EQ(10, ZepSlotGetPopupButtons(o, &list, L"Basic", 1));
    ASSERT_NE(nullptr, list);
    EXPECT_EQ((std::vector<std::wstring>{ L"Copies", L"Collate", L"PaperSize", L"Duplex", L"LayoutOptions",
                                          L"Watermark", L"Overlay", L"CoverPage", L"FirstPage", L"LastPage" }),
              ListTexts(list));
    // Capacity may exceed the number of entries, so only the lower bound is fixed.
    EXPECT_LE(10, ZepListCapacity(list));
    // Takes the address of the pointer because it also clears it, which leaves the variable ready
    // for the next list.
    ZepSlotReleaseObject(o, &list);
    EXPECT_EQ(nullptr, list);

    const std::vector<std::wstring> sheets[] = {
        { L"Device", L"Companions", L"About" },
        { L"Basic", L"Quality", L"Finishing", L"Eco" },
        { L"Spooling", L"About" },
    };
    for (int nSheet = 0; nSheet < 3; ++nSheet) {
        EXPECT_EQ(static_cast<int>(sheets[nSheet].size()), ZepSlotSheetPages(o, nSheet, &list));
        ASSERT_NE(nullptr, list);
        EXPECT_EQ(sheets[nSheet], ListTexts(list));
        ZepSlotReleaseObject(o, &list);
        EXPECT_EQ(nullptr, list);
    }

    // Help: the viewer gets the help file, the topic and the script.
    auto pfnViewer = g_pfnHtmlHelpW;
    // The viewer pointer is global, so it is put back straight after the call. The check between
    // is an EXPECT, which carries on after a failure and so still reaches the restore.
    g_pfnHtmlHelpW = RecordingViewer;
    EXPECT_EQ(reinterpret_cast<void*>(static_cast<uintptr_t>(0x4711)),
              ZepSlotShowHelpTopic(o, nullptr, L"duplex.htm", 0, 0));
    g_pfnHtmlHelpW = pfnViewer;
    wchar_t szFolder[kAppDataFolderChars];
    GetPrinterAppDataFolder(szFolder);
    std::wstring script = std::wstring(szFolder) + package.m_oem + L".js";
    // The address joins the help file, "::/", the topic, "#" and the script's full path. The
    // recording viewer opens nothing, so no help file has to be copied for this.
    EXPECT_EQ(package.File(L"en.chm") + L"::/duplex.htm#" + script, g_viewerAddress);
    EXPECT_TRUE(FileExists(script));
    // The script lies in the printer's application data folder and not under the package prefix,
    // so the test deletes it itself.
    DeleteFileW(script.c_str());

    ZepSlotRelease(o);
    // The result is compared as an address only, and the object must not be used from here on.
    EXPECT_EQ(o, ZepSlotDestroy(o, 1));
    DeleteFileW(versionFile.c_str());
}
