/*
 * Builds the drive transport for POSIX systems, always the SG_IO backend.
 */
#include "ice/transport/IceTransport.h"
#include "ice/transport/SgIoTransport.h"

std::shared_ptr<CIceTransport> CreateDriveTransport() { return std::make_shared<CSgIoTransport>(); }
