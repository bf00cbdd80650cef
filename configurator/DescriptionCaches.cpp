/*
 * Turns three kinds of registry value into in-memory collections and back, with one parser and one
 * packer for each. A parser checks each count against the bytes that remain, fills a local
 * collection, and swaps it into the caller's only once the whole value is accounted for, so an
 * early return leaves the caller's data alone. A packer first checks that the contents fit, then
 * sizes the buffer once and writes into it without growing it. Capability records carry no length
 * of their own, so their size is found by packing the parsed object again.
 */
#include "configurator/DescriptionCaches.h"

#include "model/PackedList.h"
#include "model/Serializable.h"

#include <cstring>
#include <memory>
#include <new>

namespace {

// The smallest capability record: hidden byte, empty id, empty parameter and rule
// lists, item count.
constexpr size_t kMinCapabilityRecord = 1 + 2 + 2 + 2 + 2;
constexpr size_t kMaxValueBytes = 0xFFFFFFFFu;

// The packed form of one capability, checked against the bytes it was read from: only
// a record the model would write itself is taken, so a record cut short, an odd string
// length or a list count its elements do not fill never passes as sound.
bool IsCanonicalRecord(const CCapability& capability, const BYTE* pRecord, size_t cbLeft, size_t& cbRecord)
{
    // A null buffer asks for the size only. Refusing 0 also means that every accepted record moves
    // the caller's position forward.
    UINT cb = capability.Serialize(nullptr, 0);
    // This test must come before the memcmp, which would otherwise read past the end of the value.
    if (cb == 0 || cb > cbLeft)
        return false;
    std::vector<BYTE> packed(cb);
    if (capability.Serialize(packed.data(), cb) != cb || std::memcmp(packed.data(), pRecord, cb) != 0)
        return false;
    cbRecord = cb;
    return true;
}

// Compares by subtraction so that the sum cannot wrap: with 0xFFFFFFF0 counted, 15 bytes are left
// and a part of 16 is refused. This needs cbTotal to be within the limit already, which holds
// because callers start at 2 or 4 and add only through here. A refused part leaves cbTotal
// unchanged.
bool AddSize(size_t& cbTotal, size_t cbPart)
{
    if (cbPart > kMaxValueBytes - cbTotal)
        return false;
    cbTotal += cbPart;
    return true;
}

} // namespace

CacheParse ParseDescCapabilities(const BYTE* pData, size_t cbData, CPtrArray<CCapability>& aCapabilities)
{
    if (pData == nullptr || cbData < 4)
        return kCacheDamaged;
    size_t nCount = ReadU32(pData);
    size_t cbDone = 4;
    // Dividing avoids an overflowing product. A value of 22 bytes has 18 after the count, room for
    // two 9-byte records, so a count of 3 is refused before anything is allocated.
    if (nCount > (cbData - cbDone) / kMinCapabilityRecord)
        return kCacheDamaged;
    try {
        CPtrArray<CCapability> aRead(true);
        for (size_t i = 0; i < nCount; ++i) {
            // The unique_ptr owns the capability until aRead has taken it; releasing it earlier
            // would leak it when Add fails, and not releasing it would delete it twice.
            std::unique_ptr<CCapability> pCapability(new CCapability());
            size_t cbLeft = cbData - cbDone;
            // The length is capped before the cast, which would otherwise turn 0x100000005
            // remaining bytes into 5.
            pCapability->Deserialize(pData + cbDone, static_cast<UINT>(cbLeft > kMaxValueBytes ? kMaxValueBytes : cbLeft));
            size_t cbRecord = 0;
            if (!IsCanonicalRecord(*pCapability, pData + cbDone, cbLeft, cbRecord))
                return kCacheDamaged;
            cbDone += cbRecord;
            if (!aRead.Add(pCapability.get()))
                return kCacheNoMemory;
            pCapability.release();
        }
        if (cbDone != cbData)
            return kCacheDamaged;
        // The output takes the capabilities; its former ones go with aRead, deleted only
        // when the output owned them.
        aRead.m_bOwns = aCapabilities.m_bOwns;
        std::swap(aRead.m_pData, aCapabilities.m_pData);
        std::swap(aRead.m_nCount, aCapabilities.m_nCount);
        std::swap(aRead.m_nCapacity, aCapabilities.m_nCapacity);
        return kCacheParsed;
    } catch (const std::bad_alloc&) {
        return kCacheNoMemory;
    } catch (const CZepException&) {
        return kCacheNoMemory;
    }
}

CacheParse ParseInstallableOptions(const BYTE* pData, size_t cbData, CSimpleArrayEx<CapabilityType>& aIds)
{
    if (pData == nullptr || cbData < 2)
        return kCacheDamaged;
    size_t nCount = ReadU16(pData);
    // The count fixes the exact size: three ids need 8 bytes, neither more nor fewer.
    if (cbData != 2 + 2 * nCount)
        return kCacheDamaged;
    CSimpleArrayEx<CapabilityType> aRead;
    for (size_t i = 0; i < nCount; ++i) {
        if (!aRead.Add(static_cast<CapabilityType>(ReadU16(pData + 2 + 2 * i))))
            return kCacheNoMemory;
    }
    SwapContents(aRead, aIds);
    return kCacheParsed;
}

CacheParse ParseInstallableOptionsMap(const BYTE* pData, size_t cbData, CInstallableOptionsMap& map)
{
    if (pData == nullptr || cbData < 2)
        return kCacheDamaged;
    size_t nEntries = ReadU16(pData);
    size_t cbDone = 2;
    try {
        CInstallableOptionsMap mapRead;
        for (size_t i = 0; i < nEntries; ++i) {
            // cbDone never passes cbData, so these unsigned subtractions cannot wrap; each step
            // forward must keep its check in front of it.
            if (cbData - cbDone < 4)
                return kCacheDamaged;
            int nKey = static_cast<int>(ReadU16(pData + cbDone));
            size_t nRecords = ReadU16(pData + cbDone + 2);
            cbDone += 4;
            // Each record needs its length at least.
            if (nRecords > (cbData - cbDone) / 2)
                return kCacheDamaged;
            CSimpleArrayEx<CString> aRecords;
            for (size_t k = 0; k < nRecords; ++k) {
                if (cbData - cbDone < 2)
                    return kCacheDamaged;
                size_t cbText = ReadU16(pData + cbDone);
                // The check above ensures the 2 bytes subtracted here. With 7 bytes left, a text
                // length of 6 is refused because only 5 follow the length field.
                if (cbText % 2 != 0 || cbText > cbData - cbDone - 2)
                    return kCacheDamaged;
                CString record(reinterpret_cast<const wchar_t*>(pData + cbDone + 2), static_cast<int>(cbText / 2));
                // A string shorter than requested counts as a memory failure, not as damage, since
                // the bytes have already passed their checks.
                if (record.GetLength() != static_cast<int>(cbText / 2) || !aRecords.Add(record))
                    return kCacheNoMemory;
                cbDone += 2 + cbText;
            }
            if (!mapRead.Add(nKey, aRecords))
                return kCacheNoMemory;
        }
        if (cbDone != cbData)
            return kCacheDamaged;
        SwapContents(mapRead, map);
        return kCacheParsed;
    } catch (const std::bad_alloc&) {
        return kCacheNoMemory;
    } catch (const CZepException&) {
        return kCacheNoMemory;
    }
}

bool PackDescCapabilities(const CPtrArray<CCapability>& aCapabilities, std::vector<BYTE>& out)
{
    out.clear();
    size_t cbValue = 4;
    for (int i = 0; i < aCapabilities.GetSize(); ++i) {
        const CCapability* p = aCapabilities.m_pData[i];
        // A null element fails the whole pack, because the stored count includes every element.
        UINT cb = p != nullptr ? p->Serialize(nullptr, 0) : 0;
        if (cb == 0 || !AddSize(cbValue, cb))
            return false;
    }
    out.assign(cbValue, 0);
    WriteU32(out.data(), static_cast<UINT>(aCapabilities.GetSize()));
    size_t cbDone = 4;
    for (int i = 0; i < aCapabilities.GetSize(); ++i)
        cbDone += aCapabilities.m_pData[i]->Serialize(out.data() + cbDone, static_cast<UINT>(cbValue - cbDone));
    // Both passes must agree on the size; if a record packs differently the second time, the
    // buffer is discarded.
    if (cbDone != cbValue) {
        out.clear();
        return false;
    }
    return true;
}

bool PackInstallableOptions(const CSimpleArrayEx<CapabilityType>& aIds, std::vector<BYTE>& out)
{
    out.clear();
    int nCount = aIds.GetSize();
    if (nCount > kMaxPackedListCount)
        return false;
    // The unsigned cast makes a negative id fail this test too.
    for (int i = 0; i < nCount; ++i) {
        // A cut id would name another capability.
        if (static_cast<unsigned int>(aIds.m_aT[i]) > 0xFFFFu)
            return false;
    }
    out.assign(2 + 2 * static_cast<size_t>(nCount), 0);
    WriteU16(out.data(), static_cast<UINT>(nCount));
    for (int i = 0; i < nCount; ++i)
        WriteU16(out.data() + 2 + 2 * i, static_cast<UINT>(aIds.m_aT[i]));
    return true;
}

bool PackInstallableOptionsMap(const CInstallableOptionsMap& map, std::vector<BYTE>& out)
{
    out.clear();
    int nEntries = map.GetSize();
    if (nEntries > kMaxPackedListCount)
        return false;
    size_t cbValue = 2;
    for (int i = 0; i < nEntries; ++i) {
        const CSimpleArrayEx<CString>& aRecords = map.m_aVal[i];
        if (aRecords.GetSize() > kMaxPackedListCount || !AddSize(cbValue, 4))
            return false;
        for (int k = 0; k < aRecords.GetSize(); ++k) {
            int nLength = aRecords.m_aT[k].GetLength();
            // One entry with the single record "AB" takes 2 + 4 + 2 + 4 = 12 bytes: entry count,
            // key and record count, text length, text.
            if (nLength > kMaxPackedStringLength || !AddSize(cbValue, 2 + 2 * static_cast<size_t>(nLength)))
                return false;
        }
    }
    out.assign(cbValue, 0);
    BYTE* p = out.data();
    WriteU16(p, static_cast<UINT>(nEntries));
    p += 2;
    for (int i = 0; i < nEntries; ++i) {
        const CSimpleArrayEx<CString>& aRecords = map.m_aVal[i];
        WriteU16(p, static_cast<UINT>(map.m_aKey[i]) & 0xFFFFu);
        WriteU16(p + 2, static_cast<UINT>(aRecords.GetSize()));
        p += 4;
        // These writes have no bounds check of their own; they rely on the first pass having
        // counted the same 2 + 2 x length bytes for each record.
        for (int k = 0; k < aRecords.GetSize(); ++k)
            p += WriteSerializedString(p, aRecords.m_aT[k]);
    }
    return true;
}
