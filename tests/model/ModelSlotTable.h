/* Calls of the capability model's slots by index, from C. */
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

unsigned int ZepModelSerialize(void* pObject, unsigned char* pBuffer, unsigned int cbSize);   /* slot 0 */
unsigned int ZepModelDeserialize(void* pObject, const unsigned char* pBuffer, unsigned int cbSize); /* slot 1 */
void* ZepModelDestroy(void* pObject, unsigned int nFlags);                                     /* slot 2 */
int ZepModelAdd(void* pObject, void* pParameter);                                             /* slot 3 */
int ZepModelUpdate(void* pObject, void* pParameter);                                          /* slot 4 */

#ifdef __cplusplus
}
#endif
