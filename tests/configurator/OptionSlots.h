/* The four option slots of the configurator's table called by index, as the driver's
   core module calls them: ids and values travel with other bits above their widths.
   Written in C from the interface contract, without the library's headers. */
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* 57 GetOptionIndex (id u32, value u16) -> i32 */
int32_t ZepOptionSlotIndex(void* pObject, uint32_t id, uint16_t nValue);
/* 58 GetValueOfOption (id u32, position i32, u16*) -> bool */
uint8_t ZepOptionSlotValue(void* pObject, uint32_t id, int32_t nPosition, uint16_t* pValue);
/* 80 GetInstallableOptions (ids u32*, max u32) -> u32 */
uint32_t ZepOptionSlotInstallable(void* pObject, uint32_t* pIds, uint32_t nMax);
/* 81 GetInstallableOptionKeywords (positions u16*, count u32, bytes) -> u32 */
uint32_t ZepOptionSlotKeywords(void* pObject, const uint16_t* pPositions, uint32_t nCount, char* pOut);

#ifdef __cplusplus
}
#endif
