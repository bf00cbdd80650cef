/* Memory above 4 GB for the slot tables called from C: a pointer cut to 32 bits on its
   way through a slot no longer reaches it. */
#pragma once

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A zeroed block of cb bytes at an address above 4 GB; NULL when none can be had. */
void* ZepAllocHigh(size_t cb);
void ZepFreeHigh(void* p);

#ifdef __cplusplus
}
#endif
