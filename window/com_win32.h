// Com on the real ole32 and oleaut32. Both are loaded on first use rather than imported, so
// that the commands which never reach the shell do not load COM at all.
#pragma once

#include "window/com.h"

namespace tolvane {

class Win32Com final : public Com {
 public:
  Win32Com() = default;
  Win32Com(const Win32Com&) = delete;
  Win32Com& operator=(const Win32Com&) = delete;

  HResult CoInitialize() override;
  HResult CLSIDFromProgID(const std::u16string& prog_id, Guid* clsid) override;
  HResult CoCreateInstance(const Guid& clsid, std::uint32_t class_context, const Guid& iid,
                           ComObject** object) override;
  HResult GetIDsOfNames(ComObject* object, const Guid& iid, const std::u16string& name,
                        std::uint32_t locale, DispId* member) override;
  HResult Invoke(ComObject* object, DispId member, const Guid& iid, std::uint32_t locale,
                 std::uint16_t flags, ExceptionInfo* exception) override;
  std::uint32_t Release(ComObject* object) override;
  std::u16string StringText(const ComString* text) override;
  void SysFreeString(ComString* text) override;
  std::uint32_t GetThreadLocale() override;
  std::uint32_t FormatMessageA(std::uint32_t flags, std::uint32_t message_id, char* buffer,
                               std::uint32_t size) override;
  std::u16string AnsiToWide(std::string_view text) override;

 private:
  // A system DLL loaded at the first call that needs it and kept for the rest of the
  // process: COM is never stopped, so ole32 must never go away under it.
  struct Library {
    const char* name;
    void* module = nullptr;
    bool tried = false;
    std::uint32_t error = 0;  // why loading failed
  };

  // The address of `function` in `library`, or null with the reason as the last error when
  // either cannot be had.
  static void* Function(Library& library, const char* function);

  Library ole32_{"ole32.dll"};
  Library oleaut32_{"oleaut32.dll"};
};

}  // namespace tolvane
