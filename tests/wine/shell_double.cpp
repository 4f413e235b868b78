// An in-process COM server that the e2e tests register in place of "Shell.Application" in a
// prefix of their own. Its one class hands out an IDispatch object that accepts any method
// name, writes every call it receives to shell_double.log beside the DLL, and answers as the
// first line of shell_double.ctl beside the DLL says:
//
//   (no file, or "ok")           every call succeeds
//   "false"                      Invoke returns S_FALSE
//   "exception SCODE [TEXT]"     Invoke returns DISP_E_EXCEPTION with SCODE (hex) and TEXT as
//                                description; no TEXT gives an empty description. \r and \n
//                                in TEXT stand for CR and LF
//   "unknown"                    GetIDsOfNames returns DISP_E_UNKNOWNNAME
//   "create HRESULT"             the class factory's CreateInstance returns HRESULT (hex)
//
// Log lines, one per call, each after the time it was written: milliseconds on the
// performance counter, which all processes of the machine share, with three decimals and a
// blank ("2051.337 CreateInstance"):
//   CreateInstance
//   GetIDsOfNames <name> names=<count> riid=<null|other>
//   Invoke <name> member=<id> riid=<null|other> flags=<n> cArgs=<n> cNamedArgs=<n>
//       result=<0|1> excepinfo=<0|1> argerr=<0|1>                       (one line)
//   Released                     the object's last reference went away
//
// With shell_double.watch beside the DLL, holding a window handle in decimal, the double also
// tells that window's state (the command that follows the shell's call acts on it):
//   Window <normal|minimised|maximised>   at the first Invoke, before that call's own line
//   Ended <normal|minimised|maximised>    as the process ends, after all the client did
// Both on the client's own thread: a thread of the double that asked the window on its own
// would race the end of the process (Wine then prints "wine client error: ... sendmsg" on the
// client's standard error).
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/wine/shell_double_clsid.h"

namespace {

HMODULE g_module = nullptr;
HWND g_watched = nullptr;  // the window of shell_double.watch, once the first Invoke read it
bool g_watch_read = false;

std::string BesideModule(const char* file) {
  char path[MAX_PATH];
  DWORD length = GetModuleFileNameA(g_module, path, MAX_PATH);
  std::string result(path, length);
  std::size_t slash = result.find_last_of("\\/");
  result.resize(slash == std::string::npos ? 0 : slash + 1);
  return result + file;
}

double Milliseconds() {
  LARGE_INTEGER frequency, count;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&count);
  return static_cast<double>(count.QuadPart) * 1000.0 / static_cast<double>(frequency.QuadPart);
}

// Appended and closed at once, so that the log is complete whenever the client dies.
void Log(const std::string& line) {
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%.3f ", Milliseconds());
  HANDLE file = CreateFileA(BesideModule("shell_double.log").c_str(), FILE_APPEND_DATA,
                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  std::string text = stamp + line + "\n";
  DWORD written = 0;
  WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  CloseHandle(file);
}

struct Control {
  std::string mode = "ok";
  HRESULT code = S_OK;
  std::string text;
};

Control ReadControl() {
  Control control;
  FILE* file = std::fopen(BesideModule("shell_double.ctl").c_str(), "rb");
  if (file == nullptr) return control;
  char line[1024] = {};
  if (std::fgets(line, sizeof line, file) == nullptr) line[0] = 0;
  std::fclose(file);
  std::string text(line);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  std::size_t space = text.find(' ');
  control.mode = text.substr(0, space);
  if (space == std::string::npos) return control;
  std::string rest = text.substr(space + 1);
  space = rest.find(' ');
  control.code = static_cast<HRESULT>(std::strtoul(rest.substr(0, space).c_str(), nullptr, 16));
  if (space == std::string::npos) return control;
  std::string raw = rest.substr(space + 1);
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '\\' && i + 1 < raw.size() && (raw[i + 1] == 'r' || raw[i + 1] == 'n')) {
      control.text += raw[i + 1] == 'r' ? '\r' : '\n';
      ++i;
    } else {
      control.text += raw[i];
    }
  }
  return control;
}

std::string Narrow(const wchar_t* text) {
  if (text == nullptr) return "(null)";
  int length =
      WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text, -1, nullptr, 0, "?", nullptr);
  if (length <= 1) return std::string();
  std::string result(static_cast<std::size_t>(length - 1), '\0');
  WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text, -1, &result[0], length, "?", nullptr);
  return result;
}

BSTR Wide(const std::string& text) {
  int length =
      MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  BSTR result = SysAllocStringLen(nullptr, static_cast<UINT>(length));
  if (result != nullptr && length > 0)
    MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), result, length);
  return result;
}

const char* StateOf(HWND window) {
  if (IsIconic(window)) return "minimised";
  return IsZoomed(window) ? "maximised" : "normal";
}

// At the first Invoke: the window to watch, if shell_double.watch names one, and its state now.
void StartWatching() {
  if (g_watch_read) return;
  g_watch_read = true;
  FILE* file = std::fopen(BesideModule("shell_double.watch").c_str(), "rb");
  if (file == nullptr) return;
  char line[64] = {};
  if (std::fgets(line, sizeof line, file) == nullptr) line[0] = 0;
  std::fclose(file);
  g_watched = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(std::strtoul(line, nullptr, 10)));
  Log(std::string("Window ") + StateOf(g_watched));
}

const char* RiidText(REFIID riid) { return IsEqualIID(riid, IID_NULL) ? "null" : "other"; }

class ShellDouble final : public IDispatch {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch)) {
      *object = static_cast<IDispatch*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }

  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++references_); }

  ULONG STDMETHODCALLTYPE Release() override {
    long left = --references_;
    if (left == 0) {
      Log("Released");
      delete this;
    }
    return static_cast<ULONG>(left);
  }

  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    if (count != nullptr) *count = 0;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
    if (info != nullptr) *info = nullptr;
    return E_NOTIMPL;
  }

  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID,
                                          DISPID* ids) override {
    Control control = ReadControl();
    HRESULT status = S_OK;
    for (UINT i = 0; i < count; ++i) {
      std::string name = Narrow(names[i]);
      Log("GetIDsOfNames " + name + " names=" + std::to_string(count) + " riid=" + RiidText(riid));
      if (control.mode == "unknown") {
        ids[i] = DISPID_UNKNOWN;
        status = DISP_E_UNKNOWNNAME;
        continue;
      }
      names_.push_back(name);
      ids[i] = static_cast<DISPID>(names_.size());
    }
    return status;
  }

  HRESULT STDMETHODCALLTYPE Invoke(DISPID member, REFIID riid, LCID, WORD flags, DISPPARAMS* params,
                                   VARIANT* result, EXCEPINFO* exception,
                                   UINT* argument_error) override {
    std::string name = member >= 1 && static_cast<std::size_t>(member) <= names_.size()
                           ? names_[static_cast<std::size_t>(member) - 1]
                           : "?";
    StartWatching();
    auto flag = [](const void* pointer) { return pointer != nullptr ? "1" : "0"; };
    std::string line = "Invoke " + name + " member=" + std::to_string(member);
    line += std::string(" riid=") + RiidText(riid) + " flags=" + std::to_string(flags);
    line += " cArgs=" + std::to_string(params != nullptr ? params->cArgs : 0u);
    line += " cNamedArgs=" + std::to_string(params != nullptr ? params->cNamedArgs : 0u);
    line += std::string(" result=") + flag(result) + " excepinfo=" + flag(exception);
    line += std::string(" argerr=") + flag(argument_error);
    Log(line);
    Control control = ReadControl();
    if (control.mode == "false") return S_FALSE;
    if (control.mode == "exception") {
      if (exception == nullptr) return DISP_E_EXCEPTION;
      std::memset(exception, 0, sizeof *exception);
      exception->bstrSource = Wide("shell_double");
      exception->bstrDescription = Wide(control.text);
      exception->bstrHelpFile = Wide("shell_double.hlp");
      exception->scode = control.code;
      return DISP_E_EXCEPTION;
    }
    return S_OK;
  }

 private:
  ~ShellDouble() = default;

  long references_ = 1;
  std::vector<std::string> names_;
};

class Factory final : public IClassFactory {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory)) {
      *object = static_cast<IClassFactory*>(this);
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  // One static instance that lives as long as the DLL.
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }

  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** object) override {
    Log("CreateInstance");
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    Control control = ReadControl();
    if (control.mode == "create") return control.code;
    ShellDouble* shell = new ShellDouble;
    HRESULT status = shell->QueryInterface(riid, object);
    shell->Release();
    return status;
  }

  HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }
};

Factory g_factory;

CLSID DoubleClsid() {
  wchar_t text[64];
  MultiByteToWideChar(CP_ACP, 0, TOLVANE_SHELL_DOUBLE_CLSID, -1, text, 64);
  CLSID clsid{};
  CLSIDFromString(text, &clsid);
  return clsid;
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    g_module = instance;
    DisableThreadLibraryCalls(instance);
  }
  if (reason == DLL_PROCESS_DETACH && g_watched != nullptr)
    Log(std::string("Ended ") + StateOf(g_watched));
  return TRUE;
}

extern "C" HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID riid, void** object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  if (!IsEqualCLSID(clsid, DoubleClsid())) return CLASS_E_CLASSNOTAVAILABLE;
  return g_factory.QueryInterface(riid, object);
}

// Never unloaded: the log and the object's last release must not outlive the code.
extern "C" HRESULT STDAPICALLTYPE DllCanUnloadNow() { return S_FALSE; }
