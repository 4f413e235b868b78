// The COM and OLE Automation calls behind the shell desktop operations, with the few text
// services their failure messages need. Each member is one platform call, shaped so that the
// core never sees a Windows type: objects and strings of the COM runtime are opaque pointers,
// GUIDs and statuses plain values. Win32Com (com_win32.h) implements it on ole32/oleaut32;
// unit tests use FakeCom.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tolvane {

using HResult = std::int32_t;
using DispId = std::int32_t;

// Same layout as the platform's GUID.
struct Guid {
  std::uint32_t data1;
  std::uint16_t data2;
  std::uint16_t data3;
  std::uint8_t data4[8];
};

inline bool operator==(const Guid& a, const Guid& b) {
  if (a.data1 != b.data1 || a.data2 != b.data2 || a.data3 != b.data3) return false;
  for (int i = 0; i < 8; ++i)
    if (a.data4[i] != b.data4[i]) return false;
  return true;
}
inline bool operator!=(const Guid& a, const Guid& b) { return !(a == b); }

constexpr Guid kIidNull = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
constexpr Guid kIidDispatch = {0x00020400, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

constexpr std::uint32_t kClsctxInprocServer = 0x1;
constexpr std::uint32_t kClsctxLocalServer = 0x4;
constexpr std::uint16_t kDispatchMethod = 1;
constexpr HResult kSOk = 0;
constexpr HResult kSFalse = 1;
constexpr HResult kDispEUnknownName = static_cast<HResult>(0x80020006u);
constexpr HResult kDispEException = static_cast<HResult>(0x80020009u);

// FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ARGUMENT_ARRAY
constexpr std::uint32_t kFormatMessageSystemFlags = 0x3200;

inline bool Failed(HResult status) { return status < 0; }

// An IDispatch interface of some object, and a BSTR. Never defined in the core.
struct ComObject;
struct ComString;

// The parts of an EXCEPINFO that come back from Invoke. The strings belong to the caller,
// who frees them with SysFreeString; null stands for an absent string.
struct ExceptionInfo {
  ComString* source = nullptr;
  ComString* description = nullptr;
  ComString* help_file = nullptr;
  HResult scode = 0;
};

class Com {
 public:
  virtual ~Com() = default;

  // CoInitialize(NULL).
  virtual HResult CoInitialize() = 0;

  // CLSIDFromProgID; `clsid` is written on success.
  virtual HResult CLSIDFromProgID(const std::u16string& prog_id, Guid* clsid) = 0;

  // CoCreateInstance with no outer object; on success `object` receives one reference, which
  // the caller releases.
  virtual HResult CoCreateInstance(const Guid& clsid, std::uint32_t class_context, const Guid& iid,
                                   ComObject** object) = 0;

  // IDispatch::GetIDsOfNames for exactly one name.
  virtual HResult GetIDsOfNames(ComObject* object, const Guid& iid, const std::u16string& name,
                                std::uint32_t locale, DispId* member) = 0;

  // IDispatch::Invoke with no positional and no named arguments, no result and no
  // argument-error index. `exception` starts cleared and receives the EXCEPINFO fields.
  virtual HResult Invoke(ComObject* object, DispId member, const Guid& iid, std::uint32_t locale,
                         std::uint16_t flags, ExceptionInfo* exception) = 0;

  // IUnknown::Release.
  virtual std::uint32_t Release(ComObject* object) = 0;

  // The text of a BSTR (SysStringLen characters); empty for null.
  virtual std::u16string StringText(const ComString* text) = 0;

  // SysFreeString; null is allowed.
  virtual void SysFreeString(ComString* text) = 0;

  // GetThreadLocale.
  virtual std::uint32_t GetThreadLocale() = 0;

  // FormatMessageA with no source and language 0 into `buffer` of `size` characters. Returns
  // the count of characters stored (without the terminating zero), or 0 when the system has
  // no text or the text does not fit.
  virtual std::uint32_t FormatMessageA(std::uint32_t flags, std::uint32_t message_id, char* buffer,
                                       std::uint32_t size) = 0;

  // Text of the ANSI code page in UTF-16 (MultiByteToWideChar with CP_ACP).
  virtual std::u16string AnsiToWide(std::string_view text) = 0;
};

}  // namespace tolvane
