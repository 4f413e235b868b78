#include "window/com_win32.h"

#include <windows.h>  // with ole2.h: IDispatch, EXCEPINFO, BSTR

#include <cstring>

#include "runtime/system_library_win32.h"
#include "runtime/system_text_win32.h"

namespace tolvane {
namespace {

static_assert(sizeof(Guid) == sizeof(GUID), "Guid must match GUID");
static_assert(sizeof(wchar_t) == sizeof(char16_t), "UTF-16 text is wchar_t on Windows");

GUID AsGuid(const Guid& guid) {
  GUID result;
  std::memcpy(&result, &guid, sizeof result);
  return result;
}

IDispatch* AsDispatch(ComObject* object) { return reinterpret_cast<IDispatch*>(object); }

BSTR AsBstr(const ComString* text) { return reinterpret_cast<BSTR>(const_cast<ComString*>(text)); }

ComString* AsComString(BSTR text) { return reinterpret_cast<ComString*>(text); }

// What a missing DLL or entry point reads as, so that the caller's failure names it.
HRESULT LastErrorStatus() {
  DWORD error = ::GetLastError();
  return error == 0 ? E_FAIL : HRESULT_FROM_WIN32(error);
}

// decltype only names the types: the functions themselves are never referenced, so the
// executable imports nothing from ole32 or oleaut32.
using CoInitializeFunction = decltype(&::CoInitialize);
using CLSIDFromProgIDFunction = decltype(&::CLSIDFromProgID);
using CoCreateInstanceFunction = decltype(&::CoCreateInstance);
using SysStringLenFunction = decltype(&::SysStringLen);
using SysFreeStringFunction = decltype(&::SysFreeString);

}  // namespace

void* Win32Com::Function(Library& library, const char* function) {
  if (!library.tried) {
    library.tried = true;
    library.module = LoadSystemLibrary(library.name);
    if (library.module == nullptr) library.error = ::GetLastError();
  }
  if (library.module == nullptr) {
    ::SetLastError(library.error);  // for every later call, not just the first
    return nullptr;
  }
  return reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(library.module), function));
}

HResult Win32Com::CoInitialize() {
  auto co_initialize = reinterpret_cast<CoInitializeFunction>(Function(ole32_, "CoInitialize"));
  if (co_initialize == nullptr) return LastErrorStatus();
  return co_initialize(nullptr);
}

HResult Win32Com::CLSIDFromProgID(const std::u16string& prog_id, Guid* clsid) {
  auto clsid_from_prog_id =
      reinterpret_cast<CLSIDFromProgIDFunction>(Function(ole32_, "CLSIDFromProgID"));
  if (clsid_from_prog_id == nullptr) return LastErrorStatus();
  CLSID result{};
  HRESULT status = clsid_from_prog_id(reinterpret_cast<LPCOLESTR>(prog_id.c_str()), &result);
  if (SUCCEEDED(status)) std::memcpy(clsid, &result, sizeof *clsid);
  return status;
}

HResult Win32Com::CoCreateInstance(const Guid& clsid, std::uint32_t class_context, const Guid& iid,
                                   ComObject** object) {
  *object = nullptr;
  auto co_create_instance =
      reinterpret_cast<CoCreateInstanceFunction>(Function(ole32_, "CoCreateInstance"));
  if (co_create_instance == nullptr) return LastErrorStatus();
  GUID class_id = AsGuid(clsid);
  GUID interface_id = AsGuid(iid);
  void* result = nullptr;
  HRESULT status = co_create_instance(class_id, nullptr, class_context, interface_id, &result);
  if (SUCCEEDED(status)) *object = static_cast<ComObject*>(result);
  return status;
}

HResult Win32Com::GetIDsOfNames(ComObject* object, const Guid& iid, const std::u16string& name,
                                std::uint32_t locale, DispId* member) {
  GUID interface_id = AsGuid(iid);
  std::u16string copy = name;  // the interface takes the names as non-const
  LPOLESTR names[1] = {reinterpret_cast<LPOLESTR>(&copy[0])};
  DISPID id = 0;
  HRESULT status = AsDispatch(object)->GetIDsOfNames(interface_id, names, 1, locale, &id);
  *member = id;
  return status;
}

HResult Win32Com::Invoke(ComObject* object, DispId member, const Guid& iid, std::uint32_t locale,
                         std::uint16_t flags, ExceptionInfo* exception) {
  GUID interface_id = AsGuid(iid);
  DISPPARAMS no_arguments = {nullptr, nullptr, 0, 0};
  EXCEPINFO record;
  std::memset(&record, 0, sizeof record);
  HRESULT status = AsDispatch(object)->Invoke(member, interface_id, locale, flags, &no_arguments,
                                              nullptr, &record, nullptr);
  // Handed over whatever the status: a server may fill the record on any return.
  exception->source = AsComString(record.bstrSource);
  exception->description = AsComString(record.bstrDescription);
  exception->help_file = AsComString(record.bstrHelpFile);
  exception->scode = record.scode;
  return status;
}

std::uint32_t Win32Com::Release(ComObject* object) { return AsDispatch(object)->Release(); }

std::u16string Win32Com::StringText(const ComString* text) {
  BSTR bstr = AsBstr(text);
  if (bstr == nullptr) return std::u16string();
  auto sys_string_len = reinterpret_cast<SysStringLenFunction>(Function(oleaut32_, "SysStringLen"));
  UINT length = sys_string_len != nullptr ? sys_string_len(bstr) : ::lstrlenW(bstr);
  return std::u16string(reinterpret_cast<const char16_t*>(bstr), length);
}

void Win32Com::SysFreeString(ComString* text) {
  if (text == nullptr) return;
  auto sys_free_string =
      reinterpret_cast<SysFreeStringFunction>(Function(oleaut32_, "SysFreeString"));
  if (sys_free_string != nullptr) sys_free_string(AsBstr(text));
}

std::uint32_t Win32Com::GetThreadLocale() { return ::GetThreadLocale(); }

std::uint32_t Win32Com::FormatMessageA(std::uint32_t flags, std::uint32_t message_id, char* buffer,
                                       std::uint32_t size) {
  return ::FormatMessageA(flags, nullptr, message_id, 0, buffer, size, nullptr);
}

std::u16string Win32Com::AnsiToWide(std::string_view text) { return WideOfCodePage(text, CP_ACP); }

}  // namespace tolvane
