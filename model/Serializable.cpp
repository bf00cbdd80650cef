/*
 * Moves strings between CString and the packed form. A writer asks SerializedStringSize for the
 * size and makes room for it before calling WriteSerializedString, which checks neither length nor
 * buffer.
 */
#include "model/Serializable.h"

#include <cstring>

UINT ReadSerializedString(const BYTE* pBuffer, UINT cbRemaining, CString& strOut)
{
    if (pBuffer == nullptr || cbRemaining <= 2) {
        strOut.Empty();
        return 0;
    }
    UINT cbText = ReadU16(pBuffer);
    // cbText is at most 65,535, so adding 2 cannot wrap. With 10 bytes remaining a count of 8
    // passes and 9 does not.
    if (cbText + 2 > cbRemaining) {
        strOut.Empty();
        return 0;
    }
    int nLength = static_cast<int>(cbText / 2);
    if (nLength == 0) {
        strOut.Empty();
    } else {
        // The text need not be aligned for wchar_t: copy it byte by byte.
        wchar_t* psz = strOut.GetBufferSetLength(nLength);
        std::memcpy(psz, pBuffer + 2, static_cast<size_t>(nLength) * sizeof(wchar_t));
        strOut.ReleaseBuffer(nLength);
    }
    return cbText + 2;
}

UINT SerializedStringSize(const CString& str)
{
    if (str.GetLength() > kMaxPackedStringLength)
        return 0;
    return 2 + 2 * static_cast<UINT>(str.GetLength());
}

UINT WriteSerializedString(BYTE* pBuffer, const CString& str)
{
    UINT cbText = 2 * static_cast<UINT>(str.GetLength());
    WriteU16(pBuffer, cbText);
    std::memcpy(pBuffer + 2, str.GetString(), cbText);
    return cbText + 2;
}
