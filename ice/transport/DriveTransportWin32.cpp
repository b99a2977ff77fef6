/*
 * Picks the drive transport by Windows kind: ASPI where IceLibUsesAspi says so, SCSI pass-through
 * otherwise.
 */
#include "ice/transport/AspiTransport.h"
#include "ice/transport/IceTransport.h"
#include "ice/transport/ScsiPassThroughTransport.h"
#include "ice/transport/WindowsVersion.h"

std::shared_ptr<CIceTransport> CreateDriveTransport()
{
    if (IceLibUsesAspi(IceLibGetOsKind()))
        return std::make_shared<CAspiTransport>();
    return std::make_shared<CScsiPassThroughTransport>();
}
