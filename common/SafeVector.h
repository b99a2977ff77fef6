// CSafeVector<T>: the driver's list template. Elements are copied in and out (Add, SetAt, InsertAt
// store copies; GetAt hands out copies); only GetPointerAt hands out an element's address, valid until
// the list next changes.
//
// Locking: every operation takes the list's own lock only after SetLock(true); no operation takes the
// lock of another list (assignment reads the source without its lock). The lists of the driver all run
// with locking off.
//
// Index rules: the bool forms (GetAt(out, i, remove), SetAt) and GetPointerAt check the index and fail
// for one outside 0..size-1. GetAt(i), InsertAt(i) (i == size appends) and RemoveAt(i) expect a valid
// index; given a bad one they do nothing harmful: GetAt returns a default element, the others nothing.
#pragma once
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

template <class T>
class CSafeVector {
public:
    CSafeVector() = default;
    CSafeVector(const CSafeVector& other) : m_bLock(other.m_bLock)
    {
        if (m_bLock)
            m_pSection = std::make_unique<std::recursive_mutex>();
        m_vItems = other.m_vItems;
    }
    CSafeVector& operator=(const CSafeVector& other)
    {
        if (this == &other)
            return *this;
        Guard g(*this);
        m_vItems.clear();
        m_vItems.insert(m_vItems.end(), other.m_vItems.begin(), other.m_vItems.end());
        return *this;
    }
    virtual ~CSafeVector()
    {
        Guard g(*this);
        m_vItems.clear();
    }

    // Called at most once, before the list is shared.
    void SetLock(bool on)
    {
        m_bLock = on;
        if (!m_pSection)
            m_pSection = std::make_unique<std::recursive_mutex>();
    }
    bool IsLocked() const { return m_bLock; }

    int GetSize() const
    {
        Guard g(*this);
        return static_cast<int>(m_vItems.size());
    }
    void Add(const T& item)
    {
        Guard g(*this);
        m_vItems.push_back(item);
    }
    T GetAt(int index) const
    {
        Guard g(*this);
        return InRange(index) ? m_vItems[static_cast<std::size_t>(index)] : T();
    }
    bool GetAt(T& out, int index, bool remove)
    {
        Guard g(*this);
        if (!InRange(index))
            return false;
        out = m_vItems[static_cast<std::size_t>(index)];
        if (remove)
            m_vItems.erase(m_vItems.begin() + index);
        return true;
    }
    T* GetPointerAt(int index)
    {
        Guard g(*this);
        return InRange(index) ? &m_vItems[static_cast<std::size_t>(index)] : nullptr;
    }
    const T* GetPointerAt(int index) const
    {
        Guard g(*this);
        return InRange(index) ? &m_vItems[static_cast<std::size_t>(index)] : nullptr;
    }
    bool SetAt(int index, const T& item)
    {
        Guard g(*this);
        if (!InRange(index))
            return false;
        m_vItems[static_cast<std::size_t>(index)] = item;
        return true;
    }
    void InsertAt(int index, const T& item)
    {
        Guard g(*this);
        if (index >= 0 && static_cast<std::size_t>(index) <= m_vItems.size())
            m_vItems.insert(m_vItems.begin() + index, item);
    }
    void RemoveAt(int index)
    {
        Guard g(*this);
        if (InRange(index))
            m_vItems.erase(m_vItems.begin() + index);
    }
    void RemoveAll()
    {
        Guard g(*this);
        m_vItems.clear();
    }

private:
    // Takes the list's lock when locking is on.
    class Guard {
    public:
        explicit Guard(const CSafeVector& v) : m_pSection(v.m_bLock ? v.m_pSection.get() : nullptr)
        {
            if (m_pSection)
                m_pSection->lock();
        }
        ~Guard()
        {
            if (m_pSection)
                m_pSection->unlock();
        }
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;

    private:
        std::recursive_mutex* m_pSection;
    };

    bool InRange(int index) const { return index >= 0 && static_cast<std::size_t>(index) < m_vItems.size(); }

    bool m_bLock = false;
    std::vector<T> m_vItems;
    std::unique_ptr<std::recursive_mutex> m_pSection;
};
