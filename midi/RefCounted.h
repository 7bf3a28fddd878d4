#pragma once
// Intrusive reference count of the port objects. A new object holds one reference.
#include <atomic>
#include <cstdint>
#include <utility>

class RefCounted {
public:
    virtual ~RefCounted() = default;

    // Takes one more reference. Any thread.
    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // Drops one reference; the last one deletes the object. Any thread.
    void Release()
    {
        if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete this;
    }
    std::int32_t RefCount() const { return m_RefCount.load(std::memory_order_relaxed); }

protected:
    RefCounted() = default;
    RefCounted(const RefCounted&) = delete;
    RefCounted& operator=(const RefCounted&) = delete;

private:
    std::atomic<std::int32_t> m_RefCount{1};
};

// A counted pointer: holding one takes a reference, dropping it releases it.
template <class T>
class RefPtr {
public:
    RefPtr() = default;
    // Adopts a reference the caller already holds (such as a new object's own).
    static RefPtr Adopt(T* object)
    {
        RefPtr p;
        p.m_Object = object;
        return p;
    }
    // Takes a new reference on object.
    explicit RefPtr(T* object) : m_Object(object)
    {
        if (m_Object)
            m_Object->AddRef();
    }
    RefPtr(const RefPtr& other) : RefPtr(other.m_Object) {}
    RefPtr(RefPtr&& other) noexcept : m_Object(std::exchange(other.m_Object, nullptr)) {}
    RefPtr& operator=(RefPtr other) noexcept
    {
        std::swap(m_Object, other.m_Object);
        return *this;
    }
    ~RefPtr()
    {
        if (m_Object)
            m_Object->Release();
    }

    T* get() const { return m_Object; }
    T* operator->() const { return m_Object; }
    T& operator*() const { return *m_Object; }
    explicit operator bool() const { return m_Object != nullptr; }
    bool operator==(const RefPtr& other) const { return m_Object == other.m_Object; }

private:
    T* m_Object = nullptr;
};
