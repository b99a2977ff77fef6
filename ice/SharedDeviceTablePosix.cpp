// The device table in a POSIX shared segment of this user, named after the library's file; a claim
// is marked with a lock of the claiming process on the record's slot.
#include "ice/SharedDeviceTable.h"

#include <cstdio>

#include "platform/ModulePath.h"

std::string CSharedDeviceTable::SegmentBase()
{
    // One table per library file: the name carries a hash of the file's path.
    const std::string strPath = platform::GetModulePath(reinterpret_cast<const void*>(&SharedDeviceTable));
    char sz[40];
    std::snprintf(sz, sizeof sz, "myseg-%016llx",
                  static_cast<unsigned long long>(Hash(strPath.data(), strPath.size())));
    return sz;
}

std::string CSharedDeviceTable::SystemName() { return platform::shm::ObjectName(SegmentBase()); }

bool CSharedDeviceTable::Attach()
{
    if (m_Segment.IsOpen())
        return true;
    return m_Segment.Create(SegmentBase(), sizeof(SharedDeviceSection));
}

void CSharedDeviceTable::Detach()
{
    m_Segment.Close();
    for (bool& b : m_abMine)
        b = false;
    ReleaseBoardLocks();
}

const std::string& CSharedDeviceTable::AttachError() const { return m_Segment.Error(); }

bool CSharedDeviceTable::IsAttached() const { return m_Segment.IsOpen(); }

SharedDeviceSection* CSharedDeviceTable::Section() { return static_cast<SharedDeviceSection*>(m_Segment.Data()); }

bool CSharedDeviceTable::MarkClaim(int nRecord) { return m_Segment.MarkSlot(nRecord); }

void CSharedDeviceTable::UnmarkClaim(int nRecord) { m_Segment.UnmarkSlot(nRecord); }

bool CSharedDeviceTable::ClaimedElsewhere(int nRecord) { return m_Segment.SlotMarkedElsewhere(nRecord); }

CSharedDeviceTable::CLock::CLock(CSharedDeviceTable& table) : m_Lock(table.m_Segment), m_bHeld(m_Lock.Held()) { }

CSharedDeviceTable::CLock::~CLock() = default;
