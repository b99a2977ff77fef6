// The HID backend on Windows: the HID class. Interfaces are the present device interfaces of the HID
// class in the order the device-setup functions list them; a device is opened for overlapped reading
// and writing, shared; attributes, capabilities and item lists come from the HID class's parser.
//
// Only HID interface paths ("\\?\hid#...") are opened, whatever a caller hands in. The system calls
// go through HidClassSysOps so that tests can play the devices.
#pragma once
#ifdef _WIN32
#include "platform/WinTypes.h"
// After <windows.h>: the device-setup and HID class headers use its types. MinGW-w64's HID class
// headers declare the functions without C linkage.
extern "C" {
#include <hidsdi.h>
}
#include <setupapi.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/hid/Hid.h"

namespace platform::hid {

class HidClassSysOps {
public:
    virtual ~HidClassSysOps() = default;
    // Device set-up: the present HID interfaces.
    virtual HDEVINFO GetClassDevs(const GUID& guid);
    virtual BOOL EnumInterfaces(HDEVINFO hList, const GUID& guid, DWORD dwIndex, SP_DEVICE_INTERFACE_DATA* pData);
    virtual BOOL GetInterfaceDetail(HDEVINFO hList, SP_DEVICE_INTERFACE_DATA* pData,
                                    SP_DEVICE_INTERFACE_DETAIL_DATA_W* pDetail, DWORD dwSize, DWORD* pdwRequired);
    virtual BOOL DestroyList(HDEVINFO hList);
    // CreateFileW for reading and writing, shared, existing, overlapped; INVALID_HANDLE_VALUE on failure.
    virtual HANDLE Open(const wchar_t* pszPath);
    virtual BOOL Close(HANDLE h);
    // The HID class.
    virtual BOOL GetAttributes(HANDLE h, HIDD_ATTRIBUTES* pAttributes);
    virtual BOOL GetPreparsedData(HANDLE h, PHIDP_PREPARSED_DATA* ppData);
    virtual BOOL FreePreparsedData(PHIDP_PREPARSED_DATA pData);
    virtual NTSTATUS GetCaps(PHIDP_PREPARSED_DATA pData, HIDP_CAPS* pCaps);
    virtual NTSTATUS GetButtonCaps(HIDP_REPORT_TYPE type, HIDP_BUTTON_CAPS* pCaps, USHORT* pnCaps,
                                   PHIDP_PREPARSED_DATA pData);
    virtual NTSTATUS GetValueCaps(HIDP_REPORT_TYPE type, HIDP_VALUE_CAPS* pCaps, USHORT* pnCaps,
                                  PHIDP_PREPARSED_DATA pData);
    // Overlapped transfers: FALSE with LastError() == ERROR_IO_PENDING while one goes on.
    virtual BOOL Write(HANDLE h, const void* p, DWORD n, OVERLAPPED* pOv);
    virtual BOOL Read(HANDLE h, void* p, DWORD n, OVERLAPPED* pOv);
    virtual DWORD LastError();
    virtual DWORD Wait(HANDLE hEvent, DWORD dwMs);
    virtual BOOL OverlappedResult(HANDLE h, OVERLAPPED* pOv, DWORD* pdwDone, BOOL bWait);
    virtual BOOL CancelIo(HANDLE h);
};

class HidClassBackend : public Backend {
public:
    explicit HidClassBackend(std::shared_ptr<HidClassSysOps> ops = std::make_shared<HidClassSysOps>());
    std::vector<std::string> EnumerateHidInterfaces() override;
    std::unique_ptr<Device> Open(const std::string& path) override;

private:
    std::shared_ptr<HidClassSysOps> m_ops;
};

}  // namespace platform::hid
#endif
