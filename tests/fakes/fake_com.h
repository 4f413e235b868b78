// A scripted COM runtime for unit tests. Every status is set by the test; every call that
// reaches the runtime, the objects or the system texts is logged with its arguments, in the
// order made. Objects and strings are counted, so a test sees what was left unreleased.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "window/com.h"

namespace tolvane {

// The test binary's own definitions of the runtime's opaque types.
struct ComObject {
  int id;
  int references;
};

struct ComString {
  std::u16string text;
  bool freed;
};

class FakeCom : public Com {
 public:
  // The class registered under every ProgID.
  static constexpr Guid kClsid = {0x7E57C1A5, 0x0001, 0x0002, {1, 2, 3, 4, 5, 6, 7, 8}};

  HResult co_initialize = kSOk;
  HResult clsid_from_prog_id = kSOk;
  HResult co_create_instance = kSOk;
  HResult get_ids_of_names = kSOk;
  DispId member = 7;
  HResult invoke = kSOk;
  // What Invoke leaves in the exception record, on every return; nullopt: a null string.
  std::optional<std::u16string> exception_source;
  std::optional<std::u16string> exception_description;
  std::optional<std::u16string> exception_help_file;
  HResult exception_scode = 0;
  std::uint32_t thread_locale = 0x0409;
  // FormatMessageA texts by message id; ids without one have no text.
  std::map<std::uint32_t, std::string> system_texts;

  std::vector<std::string> calls;
  // Called with each call as it is logged, so that a test can interleave it with the calls
  // of other fakes.
  std::function<void(const std::string&)> on_call;

  int LiveObjects() const {
    int live = 0;
    for (const ComObject& o : objects_) live += o.references > 0;
    return live;
  }
  int LiveStrings() const {
    int live = 0;
    for (const ComString& s : strings_) live += !s.freed;
    return live;
  }

  HResult CoInitialize() override {
    Log("CoInitialize()");
    return co_initialize;
  }

  HResult CLSIDFromProgID(const std::u16string& prog_id, Guid* clsid) override {
    Log("CLSIDFromProgID(" + Narrow(prog_id) + ")");
    if (!Failed(clsid_from_prog_id)) *clsid = kClsid;
    return clsid_from_prog_id;
  }

  HResult CoCreateInstance(const Guid& clsid, std::uint32_t class_context, const Guid& iid,
                           ComObject** object) override {
    Log("CoCreateInstance(" + Name(clsid) + "," + std::to_string(class_context) + "," + Name(iid) +
        ")");
    *object = nullptr;
    if (Failed(co_create_instance)) return co_create_instance;
    objects_.push_back(ComObject{static_cast<int>(objects_.size()) + 1, 1});
    *object = &objects_.back();
    return co_create_instance;
  }

  HResult GetIDsOfNames(ComObject* object, const Guid& iid, const std::u16string& name,
                        std::uint32_t locale, DispId* id) override {
    Log("GetIDsOfNames(" + Name(object) + "," + Name(iid) + "," + Narrow(name) + "," + Hex(locale) +
        ")");
    if (!Failed(get_ids_of_names)) *id = member;
    return get_ids_of_names;
  }

  HResult Invoke(ComObject* object, DispId id, const Guid& iid, std::uint32_t locale,
                 std::uint16_t flags, ExceptionInfo* exception) override {
    Log("Invoke(" + Name(object) + "," + std::to_string(id) + "," + Name(iid) + "," + Hex(locale) +
        "," + std::to_string(flags) + ")");
    exception->source = NewString(exception_source);
    exception->description = NewString(exception_description);
    exception->help_file = NewString(exception_help_file);
    exception->scode = exception_scode;
    return invoke;
  }

  std::uint32_t Release(ComObject* object) override {
    Log("Release(" + Name(object) + ")");
    return static_cast<std::uint32_t>(--object->references);
  }

  std::u16string StringText(const ComString* text) override {
    return text != nullptr ? text->text : std::u16string();
  }

  void SysFreeString(ComString* text) override {
    if (text == nullptr) return;
    Log("SysFreeString(" + Narrow(text->text) + (text->freed ? ") again" : ")"));
    text->freed = true;
    text->text = u"(freed)";  // so that a read after the free shows in the message
  }

  std::uint32_t GetThreadLocale() override {
    Log("GetThreadLocale()");
    return thread_locale;
  }

  std::uint32_t FormatMessageA(std::uint32_t flags, std::uint32_t message_id, char* buffer,
                               std::uint32_t size) override {
    Log("FormatMessageA(" + Hex(flags) + "," + Hex(message_id) + "," + std::to_string(size) + ")");
    auto text = system_texts.find(message_id);
    // Like the system: a text that leaves no room for its terminating zero is no text.
    if (text == system_texts.end() || text->second.size() + 1 > size) return 0;
    std::memcpy(buffer, text->second.c_str(), text->second.size() + 1);
    return static_cast<std::uint32_t>(text->second.size());
  }

  // A code page in which every byte is the UTF-16 unit of the same value.
  std::u16string AnsiToWide(std::string_view text) override {
    std::u16string wide;
    for (char c : text) wide.push_back(static_cast<unsigned char>(c));
    return wide;
  }
  std::string WideToAnsi(std::u16string_view text) {
    std::string ansi;
    for (char16_t c : text) ansi.push_back(c < 0x100 ? static_cast<char>(c) : '?');
    return ansi;
  }

 private:
  void Log(std::string call) {
    if (on_call) on_call(call);
    calls.push_back(std::move(call));
  }

  ComString* NewString(const std::optional<std::u16string>& text) {
    if (!text) return nullptr;
    strings_.push_back(ComString{*text, false});
    return &strings_.back();
  }

  std::string Narrow(std::u16string_view text) { return WideToAnsi(text); }

  static std::string Name(const ComObject* object) {
    return object != nullptr ? "#" + std::to_string(object->id) : "null";
  }
  static std::string Name(const Guid& guid) {
    if (guid == kIidNull) return "IID_NULL";
    if (guid == kIidDispatch) return "IID_IDispatch";
    if (guid == kClsid) return "CLSID";
    char text[40];
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-...}", guid.data1, guid.data2, guid.data3);
    return text;
  }
  static std::string Hex(std::uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", v);
    return text;
  }

  std::deque<ComObject> objects_;  // deques: pointers handed out stay valid
  std::deque<ComString> strings_;
};

}  // namespace tolvane
