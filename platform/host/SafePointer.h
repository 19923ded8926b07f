// Host reference-counted owning pointer; misuse throws QeRuntimeError with a "SafePointer Report:" text.
#pragma once

#include <atomic>
#include <cstdio>
#include <string>
#include <typeinfo>

#include "QeRuntimeError.h"

template <typename T>
class SafePointer {
public:
    SafePointer() = default;
    explicit SafePointer(T* p)
    {
        if (p == nullptr) {
            report("Construct from NULL original pointer");
        }
        m_pCtl = new Control{p, {1}};
    }
    SafePointer(const SafePointer& other) : m_pCtl(other.m_pCtl) { incReference(); }
    SafePointer& operator=(const SafePointer& other)
    {
        if (this != &other) {
            SafePointer keep(other);
            std::swap(m_pCtl, keep.m_pCtl);
        }
        return *this;
    }
    ~SafePointer() { decReference(); }

    T* operator->() const { return get("Already destructed 1"); }
    T& operator*() const { return *get("Already destructed 2"); }
    T* raw() const { return get("Already destructed 3"); }
    bool valid() const { return m_pCtl != nullptr && m_pCtl->object != nullptr; }

private:
    struct Control {
        T* object;
        std::atomic<long> refs;
    };

    [[noreturn]] static void report(const char* reason)
    {
        std::string text = std::string("SafePointer Report:") + typeid(T).name() + " " + reason;
        std::printf("%s\n", text.c_str());
        throw QeRuntimeError(text);
    }
    T* get(const char* reason) const
    {
        if (!valid()) {
            report(reason);
        }
        return m_pCtl->object;
    }
    void incReference()
    {
        if (m_pCtl == nullptr) {
            return;
        }
        if (m_pCtl->refs.fetch_add(1) <= 0) {
            throw QeRuntimeError("not valid pointer in inc_reference ");
        }
    }
    void decReference()
    {
        if (m_pCtl == nullptr) {
            return;
        }
        long left = m_pCtl->refs.fetch_sub(1) - 1;
        if (left == 0) {
            delete m_pCtl->object;
            delete m_pCtl;
        }
        m_pCtl = nullptr;
    }

    Control* m_pCtl = nullptr;
};
