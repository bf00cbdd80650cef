/*
 * Compares a record's header fields with a reference object's, copies over the values that differ,
 * and then settles the public default source against the paper features. Static tables name each
 * field by place, offset and width, so one loop serves the three classes. ValidateLayout drives
 * the order: gate, reference, RepairHeader, ReconcileDefaultSource, then the base's ValidateEx.
 * Their results are joined into one changed flag. Both sides of a comparison are bounds-checked,
 * and a field that either record does not hold is passed over.
 */
#include "devmode/layouts/HeaderRepair.h"

#include "configurator/IConfigurator.h"
#include "configurator/SlotGuard.h"
#include "devmode/BlockAccess.h"
#include "devmode/FeatureBytes.h"
#include "devmode/ItemLookups.h"
#include "devmode/layouts/DevModePcl.h"
#include "devmode/layouts/DevModePs.h"
#include "devmode/layouts/DevModeUni.h"
#include "foundation/Trace.h"
#include "model/Capability.h"

#include <new>

namespace {

// Public source numbers from this one on name a paper type (the number minus this one);
// the source itself is then the private part's.
constexpr int kFirstPaperTypeSource = 272;

// A dwBit of 0 makes the row unconditional; otherwise the field is compared only while dmFields
// has that bit. The last member stays false here, so a row that sets the record's size has to be
// written out by hand, as dmDriverExtra is in kUniFields.
constexpr HeaderField Public(const wchar_t* pszName, size_t nOffset, size_t cb, DWORD dwBit = 0, bool bSigned = false)
{
    return { pszName, HeaderPlace::Public, static_cast<unsigned short>(nOffset), static_cast<unsigned char>(cb),
             bSigned, dwBit, false };
}

constexpr HeaderField Private(const wchar_t* pszName, size_t nOffset, size_t cb)
{
    return { pszName, HeaderPlace::Private, static_cast<unsigned short>(nOffset), static_cast<unsigned char>(cb),
             false, 0, false };
}

constexpr HeaderField Oem(const wchar_t* pszName, size_t nOffset)
{
    return { pszName, HeaderPlace::Oem, static_cast<unsigned short>(nOffset), 4, false, 0, false };
}

// Expands to three arguments: name, offset and width. ZEP_PUBLIC(dmScale) gives L"dmScale", its
// offset in DEVMODEW and 2. The null pointer is never followed, because sizeof does not evaluate
// its operand.
#define ZEP_PUBLIC(field) L## #field, offsetof(DEVMODEW, field), sizeof(static_cast<DEVMODEW*>(nullptr)->field)

// The plug-ins: the core record's size of the OEM block, then these.
#define ZEP_PLUGIN_FIELDS                                                                                             \
    Oem(L"OEMDEV::dmOEMExtra.dwSize", offsetof(OEMDMHEADER, dwSize)), Public(ZEP_PUBLIC(dmSpecVersion)),              \
        Public(ZEP_PUBLIC(dmDriverVersion)), Oem(L"OEMDEV::dmOEMExtra.dwVersion", offsetof(OEMDMHEADER, dwVersion)), \
        Oem(L"OEMDEV::dmOEMExtra.dwSignature", offsetof(OEMDMHEADER, dwSignature))

// The rows run from top to bottom, which is also the order of the trace lines. No plug-in row sets
// bRecordSize, so repairing a plug-in header does not grow the buffer.
const HeaderField kPsFields[] = {
    Private(L"PSDRVEXTRA::wOEMExtra", offsetof(PSDRVEXTRA, wOEMExtra), 2),
    ZEP_PLUGIN_FIELDS,
};

const HeaderField kPclFields[] = {
    Private(L"UNIDRVEXTRA::wOEMExtra", offsetof(UNIDRVEXTRA, wOEMExtra), 2),
    ZEP_PLUGIN_FIELDS,
};

#undef ZEP_PLUGIN_FIELDS

// The size row stands first, so the private part has its new size before dwPrivDATA is looked up
// in it. dmScale and dmTTOption are skipped while this record's dmFields does not claim them.
const HeaderField kUniFields[] = {
    { L"dmDriverExtra", HeaderPlace::Public, offsetof(DEVMODEW, dmDriverExtra), 2, false, 0, true },
    Public(ZEP_PUBLIC(dmSpecVersion)),
    Public(ZEP_PUBLIC(dmDriverVersion)),
    Public(ZEP_PUBLIC(dmScale), DM_SCALE, true),
    Public(ZEP_PUBLIC(dmTTOption), DM_TTOPTION, true),
    Private(L"dwPrivDATA", offsetof(UNIDEVMODE, dwPrivDATA), 4),
};

#undef ZEP_PUBLIC

// The check is silent because RepairHeader writes its own trace line when a reference fails it.
int CheckPs(const DEVMODEW* pdm, unsigned int cbAvail)
{
    return CPluginDevMode::CheckRecord(CDevModePs::kLayout, pdm, cbAvail, false);
}

int CheckPcl(const DEVMODEW* pdm, unsigned int cbAvail)
{
    return CPluginDevMode::CheckRecord(CDevModePcl::kLayout, pdm, cbAvail, false);
}

int CheckUni(const DEVMODEW* pdm, unsigned int cbAvail)
{
    return CDevModeUni::Check(pdm, cbAvail, false);
}

// The downcast holds only for objects derived from CPluginDevMode, so a HeaderLayout that names
// this function must belong to such a class. The result is null when PointAtOemBlock found no room
// for the block, and OwnField then skips the Oem rows.
BYTE* PluginOem(CDevMode* p)
{
    return reinterpret_cast<BYTE*>(static_cast<CPluginDevMode*>(p)->m_pOemDev);
}

BYTE* NoOem(CDevMode*)
{
    return nullptr;
}

// Returns null when memory runs out instead of throwing; ValidateLayout then traces it and answers
// 0. The caller owns the new object.
IDevMode* NewPs(IConfigurator* pConfig)
{
    return new (std::nothrow) CDevModePs(pConfig, nullptr, 1);
}

IDevMode* NewPcl(IConfigurator* pConfig)
{
    return new (std::nothrow) CDevModePcl(pConfig, nullptr, 1);
}

IDevMode* NewUni(IConfigurator* pConfig)
{
    return new (std::nothrow) CDevModeUni(pConfig, nullptr, 1);
}

unsigned int LoadField(const BYTE* p, unsigned int cb)
{
    return cb == 4 ? LoadU32(p, 0) : LoadU16(p, 0);
}

// A field's value as the trace prints it.
int Traced(const HeaderField& field, unsigned int n)
{
    // The sign matters to the trace alone: 0xFFFF prints as -1 for a signed field and as 65535
    // otherwise, while the comparison uses the unsigned values.
    if (field.cb == 4)
        return static_cast<int>(n);
    return field.bSigned ? static_cast<short>(n) : static_cast<int>(n);
}

// The header fields of a record that passed the class's check: its bytes and where its
// private part and OEM block begin.
class CReferenceHeader
{
public:
    // Requires a record that has passed pfnCheck, since the core size is read here without a
    // bounds test. It keeps raw pointers into the record, so the record must outlive it. An
    // m_offOem of 0 stands for no OEM block, which cannot clash with a real one because that lies
    // past the public part.
    CReferenceHeader(const DEVMODEW* pdm, const HeaderLayout& layout)
        : m_pBytes(reinterpret_cast<const BYTE*>(pdm)), m_cb(DevModeRecordSize(pdm)), m_offPrivate(pdm->dmSize),
          m_offOem(0)
    {
        if (layout.offCoreFullSize != kNoOemBlock)
            m_offOem = m_offPrivate + LoadU16(m_pBytes, m_offPrivate + layout.offCoreFullSize);
    }

    // The field's bytes; null where the record does not hold it.
    const BYTE* Field(const HeaderField& field) const
    {
        // A public field must end within dmSize, or the bytes of the private part would be read as
        // a setting. With a dmSize of 84, dmScale at offset 84 would end at 86, so the answer is
        // null. Private and OEM fields are measured against the whole record.
        size_t nOffset = field.nOffset;
        size_t nEnd = m_cb;
        switch (field.place) {
        case HeaderPlace::Public:
            nEnd = m_offPrivate;
            break;
        case HeaderPlace::Private:
            nOffset += m_offPrivate;
            break;
        case HeaderPlace::Oem:
            if (m_offOem == 0)
                return nullptr;
            nOffset += m_offOem;
            break;
        }
        return nOffset + field.cb <= nEnd ? m_pBytes + nOffset : nullptr;
    }

private:
    const BYTE* m_pBytes;
    size_t m_cb;
    size_t m_offPrivate;
    size_t m_offOem;
};

// The object's own field; null where it does not hold it within its bytes.
BYTE* OwnField(CDevMode* p, const HeaderLayout& layout, const HeaderField& field)
{
    BYTE* pStart = reinterpret_cast<BYTE*>(p->m_pDevMode);
    if (field.place == HeaderPlace::Public)
        return p->HoldsPublicField(field.nOffset, field.cb) ? pStart + field.nOffset : nullptr;
    BYTE* pBase = field.place == HeaderPlace::Private ? p->m_pPrivate : layout.pfnOwnOem(p);
    if (pBase == nullptr)
        return nullptr;
    BYTE* pField = pBase + field.nOffset;
    // The size fields may have been changed through the buffer pointer: only the bytes
    // that the object holds are its record.
    return pField >= pStart && pField + field.cb <= pStart + p->GetSize() ? pField : nullptr;
}

// A private size of the reference's that puts the record past this buffer: the buffer
// grows first. False, the field as it was, without memory.
bool MakeRoom(CDevMode* p, const HeaderLayout& layout, unsigned int nExtra)
{
    // nExtra is the reference's dmDriverExtra, added to this record's own public size. With a
    // dmSize of 220 and 1000 private bytes the record needs 1220, so a buffer of 1100 grows and
    // one of 1300 is left as it is.
    const unsigned int cbNeeded = static_cast<unsigned int>(p->m_pDevMode->dmSize) + nExtra;
    if (cbNeeded <= p->m_cbDevMode)
        return true;
    if (p->GrowBuffer(cbNeeded))
        return true;
    LogMessage(L"%s::ValidateEx(0x%x) - no memory for %d bytes: 'dmDriverExtra' kept", layout.pszClass,
               TraceAddress(p->m_pDevMode), static_cast<int>(cbNeeded));
    return false;
}

unsigned int RepairHeader(CDevMode* p, const HeaderLayout& layout, IDevMode* pReference)
{
    CHeldRecord held(pReference);
    const DEVMODEW* pdm = held.Get();
    if (pdm == nullptr || !layout.pfnCheck(pdm, DevModeRecordSize(pdm))) {
        LogMessage(L"%s::ValidateEx(0x%x) - the reference holds no record of the driver: header kept",
                   layout.pszClass, TraceAddress(p->m_pDevMode));
        return 0;
    }
    const CReferenceHeader reference(pdm, layout);
    // Taken from this record, not from the reference: a setting that this record does not claim is
    // left alone. No row writes dmFields, so one read serves the whole loop.
    const unsigned int nFields = p->GetPublicField(ZEP_DM_FIELD(dmFields));
    unsigned int nChanged = 0;
    for (size_t i = 0; i < layout.nFields; ++i) {
        const HeaderField& field = layout.pFields[i];
        if (field.dwFieldsBit != 0 && (nFields & field.dwFieldsBit) == 0)
            continue;
        const BYTE* pTheirs = reference.Field(field);
        BYTE* pMine = OwnField(p, layout, field);
        if (pTheirs == nullptr || pMine == nullptr)
            continue;
        const unsigned int nTheirs = LoadField(pTheirs, field.cb);
        const unsigned int nMine = LoadField(pMine, field.cb);
        if (nTheirs == nMine)
            continue;
        if (field.bRecordSize) {
            if (!MakeRoom(p, layout, nTheirs))
                continue;
            // Growing may move the buffer, so the old field pointer must not be written through.
            pMine = OwnField(p, layout, field);
        }
        LogMessage(L"%s::ValidateEx(0x%x) - '%s' has been validated: %d -> %d", layout.pszClass,
                   TraceAddress(p->m_pDevMode), field.pszName, Traced(field, nMine), Traced(field, nTheirs));
        if (field.cb == 4)
            StoreU32(pMine, 0, nTheirs);
        else
            StoreU16(pMine, 0, nTheirs);
        nChanged = 1;
    }
    return nChanged;
}

// Reads one word of a feature; true when the object holds it.
bool ReadWord(IDevMode* p, CapabilityType id, WORD* pWord)
{
    // GetFeatureData answers the block's size, or 0 when the feature is absent. A size above 2
    // means the feature is no single word, so it counts as not held.
    const unsigned int n = p->GetFeatureData(id, pWord, sizeof *pWord);
    return n != 0 && n <= sizeof *pWord;
}

// Writes it; true when the object took it (a read-only object takes nothing).
bool WriteWord(IDevMode* p, CapabilityType id, WORD nWord)
{
    const unsigned int n = p->SetFeatureData(id, &nWord, sizeof nWord);
    return n != 0 && n <= sizeof nWord;
}

// The public default source and the paper source or paper type features, through the
// object's own feature map: a source number of 272 or more carries a paper type.
unsigned int ReconcileDefaultSource(CDevMode* p, const HeaderLayout& layout, IDevMode* pReference)
{
    // The flow is: decide from the public source which feature it speaks for, read that feature on
    // both sides, choose the wanted value, and write it where it differs.
    IConfigurator* pConfig = p->m_pConfigurator;
    const CCapability* pSources = pConfig->GetCapability(GetCapabilityName(ctPaperSource).GetString());
    if (pSources == nullptr || (p->GetPublicField(ZEP_DM_FIELD(dmFields)) & DM_DEFAULTSOURCE) == 0)
        return 0;
    // Read as signed, so 0x8000 and above are negative and fall below 272: they count as sources,
    // not as paper types.
    const short nDefaultSource = static_cast<short>(p->GetPublicField(ZEP_DM_FIELD(dmDefaultSource)));
    const bool bPaperType = ParamIsTrue(pSources, L"PAPERTYPE") && nDefaultSource >= kFirstPaperTypeSource;
    const CapabilityType id = bPaperType ? ctPaperType : ctPaperSource;

    WORD nTheirs = 0;
    if (!ReadWord(pReference, id, &nTheirs))
        return 0;
    WORD nMine = nTheirs;
    const bool bRead = ReadWord(p, id, &nMine);
    if (!bRead)
        nMine = nTheirs;
    // The public source decides only when this object holds the feature and the printer has it
    // enabled. Otherwise the reference's value is the wanted one.
    const bool bTake = bRead && pConfig->GetEnabledCapability(id) != nullptr;
    unsigned int nChanged = 0;
    WORD nWanted = nTheirs;
    if (bTake) {
        // A public source of 275 asks for paper type 3. The number is already in a local, so the
        // type is not lost when the public field is overwritten below.
        nWanted = static_cast<WORD>(bPaperType ? nDefaultSource - kFirstPaperTypeSource : nDefaultSource);
        WORD nPrivate = 0;
        if (bPaperType && ReadWord(p, ctPaperSource, &nPrivate) && static_cast<short>(nPrivate) != nDefaultSource) {
            // The public source goes back to the private part's source.
            LogMessage(L"%s::ValidateEx(0x%x) - 'dmDefaultSource' has been validated: %d -> %d", layout.pszClass,
                       TraceAddress(p->m_pDevMode), static_cast<int>(nDefaultSource),
                       static_cast<int>(static_cast<short>(nPrivate)));
            p->SetPublicField(ZEP_DM_FIELD(dmDefaultSource), nPrivate);
            nChanged = 1;
        }
    }
    // A feature that could not be read is written even though nMine equals nWanted by then. The
    // change is reported only if the object took the value.
    if (!bRead || nMine != nWanted) {
        if (WriteWord(p, id, nWanted)) {
            LogMessage(L"CDevMode::ValidateEx(0x%x) - feature has been validated: %s", TraceAddress(p->m_pDevMode),
                       GetCapabilityName(id).GetString());
            nChanged = 1;
        }
    } else if (id == ctPaperSource) {
        // Written all the same: the object refreshes the short-edge feed of the source.
        WriteWord(p, id, nWanted);
    }
    return nChanged;
}

} // namespace

const HeaderLayout kPsHeader = {
    L"CDevModePs", kPsFields, sizeof kPsFields / sizeof kPsFields[0], offsetof(PSDRVEXTRA, wCoreFullSize), CheckPs,
    PluginOem, NewPs,
};

const HeaderLayout kPclHeader = {
    L"CDevModePcl", kPclFields, sizeof kPclFields / sizeof kPclFields[0], offsetof(UNIDRVEXTRA, wCoreFullSize), CheckPcl,
    PluginOem, NewPcl,
};

// kNoOemBlock and NoOem belong together: the first stops the search for an OEM block in the
// reference, the second in the object itself.
const HeaderLayout kUniHeader = {
    L"CDevModeUni", kUniFields, sizeof kUniFields / sizeof kUniFields[0], kNoOemBlock, CheckUni, NoOem, NewUni,
};

unsigned int ValidateLayout(CDevMode* p, const HeaderLayout& layout, BOOL bResolveStored)
{
    return SlotGuard(0u, [&]() -> unsigned int {
        // The null tests come first, so ValidateExEco runs only on an object with a configurator
        // and a record; its 0 ends the validation.
        if (p->m_pConfigurator == nullptr || p->m_pDevMode == nullptr || p->ValidateExEco() == 0)
            return 0;
        // Declared outside the branch so that a reference made here lives until the base's
        // ValidateEx has finished with it.
        ObjectHolder made;
        IDevMode* pReference = p->m_pReference;
        if (pReference == nullptr) {
            made.reset(layout.pfnNewReference(p->m_pConfigurator));
            if (!made) {
                LogMessage(L"%s::ValidateEx(0x%x) - no reference: nothing validated", layout.pszClass,
                           TraceAddress(p->m_pDevMode));
                return 0;
            }
            pReference = made.get();
        }
        unsigned int nChanged = RepairHeader(p, layout, pReference);
        nChanged |= ReconcileDefaultSource(p, layout, pReference);
        // The bitwise OR makes the base's steps run even when the header has already changed; a
        // logical OR would skip them.
        return nChanged | p->ValidateEx(pReference, bResolveStored);
    });
}
