/* The option slots by index; every integer argument with other bits above its width. */
#include "OptionSlots.h"

#define W16(v) ((uint64_t)0xA5A5A5A5A5A50000ull | (uint16_t)(v))
#define W32(v) ((uint64_t)0xA5A5A5A500000000ull | (uint32_t)(v))

static void* Slot(void* pObject, int nSlot)
{
    return (*(void***)pObject)[nSlot];
}

int32_t ZepOptionSlotIndex(void* pObject, uint32_t id, uint16_t nValue)
{
    /* The answer is read at 32 bits: the bits above it carry nothing. */
    return (int32_t)((int64_t (*)(void*, uint64_t, uint64_t))Slot(pObject, 57))(pObject, W32(id), W16(nValue));
}

uint8_t ZepOptionSlotValue(void* pObject, uint32_t id, int32_t nPosition, uint16_t* pValue)
{
    return (uint8_t)((uint64_t (*)(void*, uint64_t, uint64_t, void*))Slot(pObject, 58))(
        pObject, W32(id), W32((uint32_t)nPosition), pValue);
}

uint32_t ZepOptionSlotInstallable(void* pObject, uint32_t* pIds, uint32_t nMax)
{
    return (uint32_t)((uint64_t (*)(void*, void*, uint64_t))Slot(pObject, 80))(pObject, pIds, W32(nMax));
}

uint32_t ZepOptionSlotKeywords(void* pObject, const uint16_t* pPositions, uint32_t nCount, char* pOut)
{
    return (uint32_t)((uint64_t (*)(void*, const void*, uint64_t, void*))Slot(pObject, 81))(pObject, pPositions,
                                                                                           W32(nCount), pOut);
}
