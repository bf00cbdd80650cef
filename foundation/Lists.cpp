#include "foundation/Lists.h"

void ZepThrow(HRESULT hr)
{
    throw CZepException(hr);
}

void ZepRaiseBoundsExceeded()
{
    RaiseException(EXCEPTION_ARRAY_BOUNDS_EXCEEDED, EXCEPTION_NONCONTINUABLE, 0, nullptr);
    // Not reached: a handler that tries to continue gets another exception instead.
    ExitProcess(EXCEPTION_ARRAY_BOUNDS_EXCEEDED);
}
