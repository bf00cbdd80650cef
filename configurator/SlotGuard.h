#pragma once
// The core module calls the configurator's slots across its own frames, where no C++
// exception may arrive: an exception of a slot's body (exhausted memory) becomes the
// slot's neutral answer.
template <class TResult, class TBody>
TResult SlotGuard(TResult neutral, TBody&& body) noexcept
{
    try {
        return body();
    } catch (...) {
        return neutral;
    }
}

template <class TBody>
void SlotGuard(TBody&& body) noexcept
{
    try {
        body();
    } catch (...) {
    }
}
