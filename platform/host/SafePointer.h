// Host reference-counted owning pointer; misuse throws QeRuntimeError with a "SafePointer Report:" text.
#pragma once

#include <atomic>
#include <cstdio>
#include <string>
#include <typeinfo>

#include "QeRuntimeError.h"

// A default-constructed pointer is empty: it may be copied and destroyed, but dereferencing it
// throws. The count lives in a control block shared by all copies; the last copy deletes the object.
template <typename T> class SafePointer
{
  public:
    SafePointer() = default;
    explicit SafePointer(T* p)
    {
        if (p == nullptr) {
            report("Construct from NULL original pointer");
        }
        try {
            m_pCtl = new Control{p, {1}};
        } catch (...) {
            delete p; // the pointer was handed over; do not leak it when the block cannot be made
            throw;
        }
    }
    SafePointer(const SafePointer& other) : m_pCtl(nullptr)
    {
        incReference(other.m_pCtl);
        m_pCtl = other.m_pCtl;
    }
    SafePointer& operator=(const SafePointer& other)
    {
        if (m_pCtl != other.m_pCtl) {
            incReference(other.m_pCtl); // take the new reference first: a throw leaves *this as it was
            Control* old = m_pCtl;
            m_pCtl = other.m_pCtl;
            decReference(old);
        }
        return *this;
    }
    // A destructor must not throw: a control block found already released is left alone.
    ~SafePointer() { release(m_pCtl, false); }

    T* operator->() const { return get("Already destructed 1"); }
    T& operator*() const { return *get("Already destructed 2"); }
    T* raw() const { return get("Already destructed 3"); }
    bool valid() const { return m_pCtl != nullptr && m_pCtl->object != nullptr; }
    // Drops this reference now; throws when the shared count is no longer valid.
    void reset()
    {
        Control* old = m_pCtl;
        m_pCtl = nullptr;
        decReference(old);
    }

  private:
    struct Control {
        T* object;
        std::atomic<long> refs;
    };

    [[noreturn]] static void report(const char* reason)
    {
        std::string text = std::string("SafePointer Report:") + typeid(T).name() + " " + reason;
        std::printf("%s\n", text.c_str());
        std::fflush(stdout);
        throw QeRuntimeError(text);
    }
    T* get(const char* reason) const
    {
        if (!valid()) {
            report(reason);
        }
        return m_pCtl->object;
    }
    // The count only moves while it is positive, so a released block is never revived.
    static void incReference(Control* ctl)
    {
        if (ctl == nullptr) {
            return;
        }
        long refs = ctl->refs.load();
        do {
            if (refs <= 0) {
                throw QeRuntimeError("not valid pointer in inc_reference ");
            }
        } while (!ctl->refs.compare_exchange_weak(refs, refs + 1));
    }
    static void decReference(Control* ctl) { release(ctl, true); }
    static void release(Control* ctl, bool mayThrow)
    {
        if (ctl == nullptr) {
            return;
        }
        long refs = ctl->refs.load();
        do {
            if (refs <= 0) {
                if (mayThrow) {
                    throw QeRuntimeError("not valid pointer in dec_reference");
                }
                return;
            }
        } while (!ctl->refs.compare_exchange_weak(refs, refs - 1));
        if (refs == 1) {
            delete ctl->object;
            delete ctl;
        }
    }

    Control* m_pCtl = nullptr;
};
