/*
 * Gives the DEVMODE tests controllable inputs and byte-level views of the results. Images are
 * built as little-endian byte vectors, handed to a layout object through AsDevMode and read back
 * with RecordOf, so that Differences can compare two of them offset by offset. The configurator
 * double answers from fields the test fills beforehand and logs the questions it is asked.
 * AsDevMode returns a pointer into the vector, which is valid only while that vector lives and is
 * not resized.
 */
#include "DevModeTestSupport.h"

#include "devmode/DevMode.h"
#include "devmode/layouts/DevModePcl.h"
#include "devmode/layouts/DevModePs.h"
#include "devmode/layouts/DevModeUni.h"
#include "devmode/layouts/StoredDevMode.h"
#include "foundation/WideFormat.h"

#include <algorithm>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <new>

#include <winspool.h>

bool TestConfigurator::GetCustomPaperSize(CustomPaperData* pData)
{
    // The structure is used as raw bytes: paper value at 0, length at 2, width at 4, name from 6.
    // Bytewise access needs no alignment.
    BYTE* p = reinterpret_cast<BYTE*>(pData);
    unsigned short nValue = static_cast<unsigned short>(p[0] | (p[1] << 8));
    {
        // The lock covers only the log. The paper list is read without it, so a test must fill the
        // list before other threads ask.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_askedPapers.push_back(nValue);
    }
    for (const Paper& paper : m_papers) {
        if (paper.nValue != nValue)
            continue;
        p[2] = static_cast<BYTE>(paper.nLength);
        p[3] = static_cast<BYTE>(paper.nLength >> 8);
        p[4] = static_cast<BYTE>(paper.nWidth);
        p[5] = static_cast<BYTE>(paper.nWidth >> 8);
        // Clearing the 64 bytes first leaves no old text behind and ends a name of up to 31
        // characters with a zero.
        std::memset(p + 6, 0, 64);
        std::memcpy(p + 6, paper.name.c_str(), paper.name.size() * sizeof(wchar_t));
        return true;
    }
    return false;
}

void TestConfigurator::GetFeatureMessage(wchar_t* pszBuffer, int cchBuffer, const wchar_t* pszFeatureId,
                                         const wchar_t* pszMessageId)
{
    {
        // Logged before the throw below, so a test sees the question even when the answer fails.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_askedMessages.push_back(std::wstring(pszFeatureId) + L"#" + pszMessageId);
    }
    if (m_bThrowInMessage)
        throw std::bad_alloc();
    // A message that does not fit together with its terminator is dropped, not cut, and the buffer
    // stays as it was: "Untitled" has 8 characters and needs a capacity of 9.
    if (m_message.empty() || static_cast<int>(m_message.size()) >= cchBuffer)
        return;
    wcscpy(pszBuffer, m_message.c_str());
}

unsigned int TestConfigurator::GetApplicationName(wchar_t* pszBuffer, unsigned int cchBuffer, BOOL bNotSpooler)
{
    // Both arguments go into one number: capacity 260 with bNotSpooler set is logged as 521.
    m_appNameCalls.push_back(cchBuffer * 2 + (bNotSpooler ? 1 : 0));
    if (m_appName.empty())
        return 0;
    std::memset(pszBuffer, 0, cchBuffer * sizeof(wchar_t));
    wcsncpy(pszBuffer, m_appName.c_str(), cchBuffer);
    return 1;
}

// m_config takes its path from m_package, so m_package must stay declared before it in the class.
// The model file is written here because Prepare() reads the package only later, through AddRef.
PrinterDevModeTest::PrinterDevModeTest(unsigned int nDriverType) : m_config(m_package.m_base.c_str())
{
    m_package.Write(L"c.xml", "<Model><Capabilities><Capability ID='ColorMode' VALUE='TRUE'/></Capabilities></Model>");
    m_config.m_nDriverType = nDriverType;
    m_config.m_strPrinterName = m_printer.Name().c_str();
    m_config.m_strShortPrinterName = m_printer.Name().c_str();
    m_config.m_strDriverName = m_printer.DriverName().c_str();
}

PrinterDevModeTest::~PrinterDevModeTest()
{
    if (m_bPrepared)
        m_config.Release();
}

void PrinterDevModeTest::Prepare()
{
    // A failed assertion leaves only Prepare(), not the calling test. The flag then stays false
    // and the destructor skips Release.
    ASSERT_TRUE(m_config.AddRef());
    m_bPrepared = true;
}

Bytes PrinterDevModeTest::WithDefaults(const Bytes& b)
{
    return DefaultsOver(&m_config, m_config.m_nDriverType, b);
}

std::wstring PrinterDevModeTest::DoInitLine(IDevMode* p)
{
    return L"CDevMode::DoInit(0x" + Hex(p->GetDevModePtr()) + L") - set default values";
}

const char* LayoutName(unsigned int nDriverType)
{
    return nDriverType == ltPs ? "PostScript" : nDriverType == ltPcl ? "PCL" : "own driver";
}

OwnedDevMode NewLayout(unsigned int nDriverType, IConfigurator* pConfig, const DEVMODEW* pdm, unsigned int bFromRegistry)
{
    if (nDriverType == ltPs)
        return OwnedDevMode(new CDevModePs(pConfig, pdm, bFromRegistry));
    if (nDriverType == ltPcl)
        return OwnedDevMode(new CDevModePcl(pConfig, pdm, bFromRegistry));
    return OwnedDevMode(new CDevModeUni(pConfig, pdm, bFromRegistry));
}

std::wstring CurrentUserName()
{
    wchar_t name[257] = {};
    DWORD cch = 257;
    if (!GetUserNameW(name, &cch))
        return std::wstring();
    return name;
}

Bytes WordBlock(std::initializer_list<unsigned> words, size_t cb)
{
    Bytes b = Words(words);
    // The resize also cuts: three words with cb 4 leave the first two.
    b.resize(cb, 0);
    return b;
}

Bytes DefaultsOver(IConfigurator* pConfig, unsigned int nDriverType, const Bytes& b)
{
    OwnedDevMode p = NewLayout(nDriverType, pConfig, AsDevMode(b));
    // The caller's record is taken as it is; the defaults then go over it.
    static_cast<CDevMode*>(p.get())->DoInit();
    return RecordOf(p.get());
}

std::string Model(const std::string& capabilities)
{
    return "<Model><Capabilities>" + capabilities + "</Capabilities></Model>";
}

void PutU16(Bytes& b, size_t nOffset, unsigned n)
{
    // Low byte first, so 0x1234 is stored as 34 12. The at() call throws for an offset outside the
    // image instead of writing past it.
    b.at(nOffset) = static_cast<unsigned char>(n);
    b.at(nOffset + 1) = static_cast<unsigned char>(n >> 8);
}

void PutU32(Bytes& b, size_t nOffset, unsigned n)
{
    // The low half comes first: 0x4D534654 is stored as 54 46 53 4D, the "TFSM" bytes of the
    // images below.
    PutU16(b, nOffset, n & 0xFFFF);
    PutU16(b, nOffset + 2, n >> 16);
}

unsigned GetU16(const Bytes& b, size_t nOffset)
{
    return b.at(nOffset) | (b.at(nOffset + 1) << 8);
}

unsigned GetU32(const Bytes& b, size_t nOffset)
{
    return GetU16(b, nOffset) | (GetU16(b, nOffset + 2) << 16);
}

void PutText(Bytes& b, size_t nOffset, const std::wstring& s)
{
    // Writes the characters only, without a terminator; the bytes after them keep their value.
    for (size_t i = 0; i < s.size(); ++i)
        PutU16(b, nOffset + 2 * i, s[i]);
}

Bytes Words(std::initializer_list<unsigned> words)
{
    Bytes b;
    for (unsigned w : words) {
        b.push_back(static_cast<unsigned char>(w));
        b.push_back(static_cast<unsigned char>(w >> 8));
    }
    return b;
}

Bytes PluginRecord(unsigned dmSize, unsigned dmDriverExtra, unsigned offFullSize, unsigned cbFull,
                   unsigned nSignature)
{
    Bytes b(dmSize + dmDriverExtra, 0);
    // The two size words end at byte 72. A shorter record goes without them, which lets tests
    // build truncated ones.
    if (b.size() >= 72) {
        PutU16(b, 68, dmSize);
        PutU16(b, 70, dmDriverExtra);
    }
    if (dmSize + offFullSize + 2 <= b.size())
        PutU16(b, dmSize + offFullSize, cbFull);
    // With dmSize 220 and cbFull 724 the signature lies at 948. The 8 in the check covers the 4
    // bytes before it and its own 4.
    if (dmSize + cbFull + 8 <= b.size())
        PutU32(b, dmSize + cbFull + 4, nSignature);
    return b;
}

Bytes PsImage()
{
    // 7539 is 220 + 724 + 6595, and dmDriverExtra 7319 is the last two together. The OEM block
    // therefore begins at 944, where its size is written.
    Bytes b(7539, 0);
    PutU16(b, 66, 0x0600);   // dmDriverVersion
    PutU16(b, 68, 220);      // dmSize
    PutU16(b, 70, 7319);     // dmDriverExtra
    PutU16(b, 220 + 114, 724);    // wCoreFullSize
    PutU16(b, 220 + 148, 6595);   // wOEMExtra
    PutU32(b, 944, 6595);         // dmOEMExtra.dwSize
    b[948] = 0x54; b[949] = 0x46; b[950] = 0x53; b[951] = 0x4D;   // "TFSM"
    PutU32(b, 952, 1);            // dwVersion
    return b;
}

Bytes PclImage()
{
    // The same sums with the PCL sizes: 572 + 5016 gives 5588, and the OEM block begins at 220 +
    // 572 = 792.
    Bytes b(5808, 0);
    PutU16(b, 66, 0x0600);
    PutU16(b, 68, 220);
    PutU16(b, 70, 5588);
    PutU16(b, 220 + 8, 572);     // wCoreFullSize
    PutU16(b, 220 + 10, 5016);   // wOEMExtra
    PutU32(b, 792, 5016);
    b[796] = 0x54; b[797] = 0x46; b[798] = 0x53; b[799] = 0x4D;
    PutU32(b, 800, 1);
    return b;
}

Bytes UniImage()
{
    Bytes b(8003, 0);
    PutU16(b, 66, 0x0400);   // dmDriverVersion
    PutU16(b, 68, 220);      // dmSize
    PutU16(b, 70, 7783);     // dmDriverExtra
    b[220] = 'P'; b[221] = 'R'; b[222] = 'I'; b[223] = 'V';
    PutU16(b, 220 + 114, 1);   // iErrorPage
    return b;
}

Bytes Widened(Bytes b, size_t cbHeld)
{
    unsigned dmSize = GetU16(b, 68);
    b.resize(cbHeld, 0);
    // A record of 8003 bytes with dmSize 220, widened to 8100, gets dmDriverExtra 7880. cbHeld
    // must not be below dmSize, or the difference wraps.
    PutU16(b, 70, static_cast<unsigned>(cbHeld - dmSize));
    return b;
}

bool StorePrinterDevMode(const std::wstring& printer, Bytes record)
{
    HANDLE hPrinter = nullptr;
    PRINTER_DEFAULTSW defaults = { nullptr, nullptr, PRINTER_ALL_ACCESS };
    if (!OpenPrinterW(const_cast<wchar_t*>(printer.c_str()), &hPrinter, &defaults))
        return false;
    // The structure only points at the record, which is this function's own copy and lives until
    // after the call.
    PRINTER_INFO_8W info = { reinterpret_cast<DEVMODEW*>(record.data()) };
    BOOL bOk = SetPrinterW(hPrinter, 8, reinterpret_cast<BYTE*>(&info), 0);
    ClosePrinter(hPrinter);
    return bOk != FALSE;
}

Bytes ReadPrinterDevMode(const std::wstring& printer)
{
    CStoredDevMode stored(printer.c_str());
    const DEVMODEW* p = stored.DevMode();
    if (p == nullptr)
        return Bytes();
    const BYTE* pb = reinterpret_cast<const BYTE*>(p);
    // Copied out while the stored object still exists; the length comes from the record's own two
    // size fields.
    return Bytes(pb, pb + p->dmSize + p->dmDriverExtra);
}

Bytes RecordOf(IDevMode* p)
{
    // The first call, without a buffer, only asks for the size; the second fills a vector of just
    // that size.
    Bytes b(p->GetDevMode(nullptr, 0));
    if (!b.empty())
        p->GetDevMode(reinterpret_cast<DEVMODEW*>(b.data()), static_cast<unsigned>(b.size()));
    return b;
}

const DEVMODEW* AsDevMode(const Bytes& b)
{
    return reinterpret_cast<const DEVMODEW*>(b.data());
}

std::vector<size_t> Differences(const Bytes& a, const Bytes& b)
{
    std::vector<size_t> out;
    for (size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
        if (i >= a.size() || i >= b.size() || a[i] != b[i])
            out.push_back(i);
    }
    return out;
}

std::vector<std::wstring> Messages(LogCapture& capture)
{
    std::vector<std::wstring> out;
    for (const std::wstring& line : capture.Lines()) {
        // Cuts after the first "]  ", three characters long. A line without it is kept whole.
        size_t n = line.find(L"]  ");
        out.push_back(n == std::wstring::npos ? line : line.substr(n + 3));
    }
    return out;
}

std::wstring Format(const wchar_t* pszFormat, ...)
{
    wchar_t buf[1024];
    va_list args;
    va_start(args, pszFormat);
    ZepVFormat(buf, 1024, pszFormat, args);
    va_end(args);
    return buf;
}

std::wstring Hex(const void* p)
{
    return Format(L"%x", static_cast<unsigned int>(reinterpret_cast<uintptr_t>(p)));
}

namespace {

// One slot holds the replaced allocator, so two FailingAllocation objects must not overlap: the
// second would save the failing one over the real one.
void* (*g_pfnSavedAlloc)(size_t) = nullptr;

void* NoMemory(size_t)
{
    return nullptr;
}

void* NoBufferMemory(size_t cb)
{
    // The limit itself fails: 1023 bytes are allocated, 1024 are not.
    return cb >= 1024 ? nullptr : std::malloc(cb);
}

} // namespace

FailingAllocation::FailingAllocation(bool bBuffersOnly)
{
    g_pfnSavedAlloc = g_pfnDevModeAlloc;
    g_pfnDevModeAlloc = bBuffersOnly ? NoBufferMemory : NoMemory;
}

FailingAllocation::~FailingAllocation()
{
    g_pfnDevModeAlloc = g_pfnSavedAlloc;
}
