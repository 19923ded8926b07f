// The host's reference-counted pointer template (its failures throw QeRuntimeError).
#pragma once

#include "QeRuntimeError.h"

template <typename T> class SafePointer
{
  public:
    SafePointer();
    explicit SafePointer(T* p);
    SafePointer(const SafePointer& other);
    SafePointer& operator=(const SafePointer& other);
    ~SafePointer();
    T* operator->() const;
    T& operator*() const;
};
