#include "window/shell_desktop.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "tests/fakes/fake_com.h"

namespace tolvane {
namespace {

constexpr HResult kClassNotRegistered = static_cast<HResult>(0x80040154u);
constexpr HResult kInvalidClassString = static_cast<HResult>(0x800401F3u);
constexpr HResult kNotImplemented = static_cast<HResult>(0x80004001u);
constexpr HResult kMemberNotFound = static_cast<HResult>(0x80020003u);

const std::vector<std::string> kCreation = {
    "CoInitialize()",
    "CLSIDFromProgID(Shell.Application)",
    "CoCreateInstance(CLSID,5,IID_IDispatch)",
};

// The report names the most specific kind; each is still a kind of the one above.
static_assert(std::is_base_of_v<EOleError, EOleSysError>);
static_assert(std::is_base_of_v<EOleSysError, EOleException>);

std::vector<std::string> Then(std::vector<std::string> first, std::vector<std::string> more) {
  first.insert(first.end(), more.begin(), more.end());
  return first;
}

std::vector<std::string> Call(const std::string& method) {
  return {"GetThreadLocale()", "GetIDsOfNames(#1,IID_NULL," + method + ",0x409)",
          "Invoke(#1,7,IID_NULL,0x0,1)"};
}

void AddSystemTexts(FakeCom& com) {
  com.system_texts = {
      {0, "The operation completed successfully.\r\n"},
      {1, "Incorrect function.\r\n"},
      {0x80040154u, "Class not registered\r\n"},
      {0x800401F3u, "Invalid class string\r\n"},
      {0x80004001u, "Not implemented\r\n"},
  };
}

// What left RunShellDesktopOp, seen as the failure report would see it.
struct Outcome {
  std::string kind;  // empty: nothing raised
  std::string message;
  std::optional<HResult> code;
};

Outcome RunCatching(FakeCom& com, ShellDesktopOp op) {
  try {
    RunShellDesktopOp(com, op);
  } catch (const EOleSysError& e) {
    EXPECT_NE(e.Address(), 0u);
    return {e.KindName(), e.Message(), e.Code()};
  } catch (const EOleError& e) {
    EXPECT_NE(e.Address(), 0u);
    return {e.KindName(), e.Message(), std::nullopt};
  }
  return {};
}

TEST(RunShellDesktopOpTest, EachSelectorCallsItsMethodOnAFreshObjectAndReleasesIt) {
  const struct {
    ShellDesktopOp op;
    const char* method;
  } cases[] = {
      {ShellDesktopOp::MinimizeAll, "MinimizeAll"},
      {ShellDesktopOp::UndoMinimizeALL, "UndoMinimizeALL"},
      {ShellDesktopOp::CascadeWindows, "CascadeWindows"},
      {ShellDesktopOp::TileHorizontally, "TileHorizontally"},
      {ShellDesktopOp::TileVertically, "TileVertically"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method);
    FakeCom com;
    RunShellDesktopOp(com, c.op);
    EXPECT_EQ(com.calls, Then(Then(kCreation, Call(c.method)), {"Release(#1)"}));
    EXPECT_EQ(com.LiveObjects(), 0);
  }
}

TEST(RunShellDesktopOpTest, SelectorBeyondTheMethodsCreatesAndReleasesOnly) {
  for (int value : {5, 17, 255}) {
    SCOPED_TRACE(value);
    FakeCom com;
    RunShellDesktopOp(com, static_cast<ShellDesktopOp>(value));
    EXPECT_EQ(com.calls, Then(kCreation, {"Release(#1)"}));
    EXPECT_EQ(com.LiveObjects(), 0);
  }
}

TEST(RunShellDesktopOpTest, AlreadyStartedComIsIgnoredAndASecondCallActsAsTheFirst) {
  FakeCom com;
  RunShellDesktopOp(com, ShellDesktopOp::CascadeWindows);
  com.co_initialize = kSFalse;
  com.calls.clear();
  RunShellDesktopOp(com, ShellDesktopOp::CascadeWindows);
  EXPECT_EQ(com.calls, (std::vector<std::string>{
                           "CoInitialize()",
                           "CLSIDFromProgID(Shell.Application)",
                           "CoCreateInstance(CLSID,5,IID_IDispatch)",
                           "GetThreadLocale()",
                           "GetIDsOfNames(#2,IID_NULL,CascadeWindows,0x409)",
                           "Invoke(#2,7,IID_NULL,0x0,1)",
                           "Release(#2)",
                       }));
  EXPECT_EQ(com.LiveObjects(), 0);
}

TEST(RunShellDesktopOpTest, FailuresCarryTheirKindMessageAndCodeAndLeaveNothingHeld) {
  const std::vector<std::string> invoked = Then(kCreation, Call("MinimizeAll"));
  const struct {
    const char* name;
    std::function<void(FakeCom&)> script;
    Outcome expected;
    std::vector<std::string> calls;
  } cases[] = {
      {"unregistered ProgID",
       [](FakeCom& com) { com.clsid_from_prog_id = kInvalidClassString; },
       {"EOleSysError", "Invalid class string, ProgID: \"Shell.Application\"", kInvalidClassString},
       {"CoInitialize()", "CLSIDFromProgID(Shell.Application)",
        "FormatMessageA(0x3200,0x800401F3,256)"}},
      {"creation fails",
       [](FakeCom& com) { com.co_create_instance = kClassNotRegistered; },
       {"EOleSysError", "Class not registered, ProgID: \"Shell.Application\"", kClassNotRegistered},
       Then(kCreation, {"FormatMessageA(0x3200,0x80040154,256)"})},
      {"creation fails without a system text",
       [](FakeCom& com) { com.co_create_instance = static_cast<HResult>(0x8004D00Au); },
       {"EOleSysError", "OLE error 8004D00A, ProgID: \"Shell.Application\"",
        static_cast<HResult>(0x8004D00Au)},
       Then(kCreation, {"FormatMessageA(0x3200,0x8004D00A,256)"})},
      {"unknown name",
       [](FakeCom& com) { com.get_ids_of_names = kDispEUnknownName; },
       {"EOleError", "Method 'MinimizeAll' not supported by automation object", std::nullopt},
       Then(kCreation,
            {"GetThreadLocale()", "GetIDsOfNames(#1,IID_NULL,MinimizeAll,0x409)", "Release(#1)"})},
      {"name lookup fails otherwise",
       [](FakeCom& com) { com.get_ids_of_names = kNotImplemented; },
       {"EOleSysError", "Not implemented", kNotImplemented},
       Then(kCreation, {"GetThreadLocale()", "GetIDsOfNames(#1,IID_NULL,MinimizeAll,0x409)",
                        "FormatMessageA(0x3200,0x80004001,256)", "Release(#1)"})},
      {"name lookup with a success code other than S_OK",
       [](FakeCom& com) { com.get_ids_of_names = kSFalse; },
       {},
       Then(invoked, {"Release(#1)"})},
      {"S_FALSE from the call",
       [](FakeCom& com) { com.invoke = kSFalse; },
       {"EOleSysError", "Incorrect function", kSFalse},
       Then(invoked, {"FormatMessageA(0x3200,0x1,256)", "Release(#1)"})},
      {"exception with a description",
       [](FakeCom& com) {
         com.invoke = kDispEException;
         com.exception_source = u"Shell";
         com.exception_description = u"Not here.\r\n";
         com.exception_help_file = u"shell.hlp";
         com.exception_scode = kNotImplemented;
       },
       {"EOleException", "Not here", kNotImplemented},
       Then(invoked, {"SysFreeString(Shell)", "SysFreeString(Not here.\r\n)",
                      "SysFreeString(shell.hlp)", "Release(#1)"})},
      {"exception with an empty description",
       [](FakeCom& com) {
         com.invoke = kDispEException;
         com.exception_description = u"";
         com.exception_scode = kNotImplemented;
       },
       {"EOleException", "Not implemented", kNotImplemented},
       Then(invoked, {"FormatMessageA(0x3200,0x80004001,256)", "SysFreeString()", "Release(#1)"})},
      {"exception with no description and scode 0",
       [](FakeCom& com) { com.invoke = kDispEException; },
       {"EOleException", "The operation completed successfully", 0},
       Then(invoked, {"FormatMessageA(0x3200,0x0,256)", "Release(#1)"})},
      {"other failure from the call, record filled anyway",
       [](FakeCom& com) {
         com.invoke = kMemberNotFound;
         com.exception_description = u"ignored";
       },
       {"EOleSysError", "OLE error 80020003", kMemberNotFound},
       Then(invoked,
            {"FormatMessageA(0x3200,0x80020003,256)", "SysFreeString(ignored)", "Release(#1)"})},
      {"success with the record filled",
       [](FakeCom& com) { com.exception_help_file = u"shell.hlp"; },
       {},
       Then(invoked, {"SysFreeString(shell.hlp)", "Release(#1)"})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeCom com;
    AddSystemTexts(com);
    c.script(com);
    Outcome outcome = RunCatching(com, ShellDesktopOp::MinimizeAll);
    EXPECT_EQ(outcome.kind, c.expected.kind);
    EXPECT_EQ(outcome.message, c.expected.message);
    EXPECT_EQ(outcome.code, c.expected.code);
    EXPECT_EQ(com.calls, c.calls);
    EXPECT_EQ(com.LiveObjects(), 0);
    EXPECT_EQ(com.LiveStrings(), 0);
  }
}

TEST(FailureMessagesTest, SystemTextsAndDescriptionsAreTrimmedOrFallBack) {
  const std::string longest(255, 'x');
  const struct {
    const char* name;
    std::optional<std::string> system_text;     // FormatMessageA's text for `code`
    std::optional<std::u16string> description;  // set: ExceptionMessage, else StatusMessage
    HResult code;
    std::string expected;
    bool asks_system;
  } cases[] = {
      {"full stop and line break",
       "Class not registered.\r\n",
       {},
       kClassNotRegistered,
       "Class not registered",
       true},
      {"several dots, blanks, tabs",
       "Ends here... \t . \r\n",
       {},
       kClassNotRegistered,
       "Ends here",
       true},
      {"inner dots and blanks stay", "A. B  c.d\r\n", {}, kClassNotRegistered, "A. B  c.d", true},
      {"control bytes trail, DEL stays",
       "Odd\x7f\x01\x1f",
       {},
       kClassNotRegistered,
       "Odd\x7f",
       true},
      {"byte beyond ASCII ends the text, in UTF-8",
       "Fehler \xE4.\r\n",
       {},
       kClassNotRegistered,
       "Fehler \u00E4",
       true},
      {"no text", std::nullopt, {}, kClassNotRegistered, "OLE error 80040154", true},
      {"no text, small code", std::nullopt, {}, 0xABC, "OLE error 00000ABC", true},
      {"only dots and line breaks",
       ".\r\n.\r\n",
       {},
       kClassNotRegistered,
       "OLE error 80040154",
       true},
      {"255 characters fit", longest, {}, kClassNotRegistered, longest, true},
      {"256 characters count as none",
       longest + "y",
       {},
       kClassNotRegistered,
       "OLE error 80040154",
       true},
      {"description trimmed", std::nullopt, u"Access denied.  \r\n", kNotImplemented,
       "Access denied", false},
      {"description kept whole", std::nullopt, u"Caf\u00e9 \u4e2d", kNotImplemented,
       "Caf\u00e9 \u4e2d", false},
      {"description of blanks and dots", "Not implemented\r\n", u" . .\r\n\t.", kNotImplemented,
       "Not implemented", true},
      {"empty description, scode 0", "The operation completed successfully.\r\n", u"", 0,
       "The operation completed successfully", true},
      {"empty description, scode without text", std::nullopt, u"", kNotImplemented,
       "OLE error 80004001", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeCom com;
    if (c.system_text) com.system_texts[static_cast<std::uint32_t>(c.code)] = *c.system_text;
    std::string message =
        c.description ? ExceptionMessage(com, *c.description, c.code) : StatusMessage(com, c.code);
    EXPECT_EQ(message, c.expected);
    char asked[64];
    std::snprintf(asked, sizeof asked, "FormatMessageA(0x3200,0x%X,256)",
                  static_cast<unsigned>(c.code));
    EXPECT_EQ(com.calls,
              c.asks_system ? std::vector<std::string>{asked} : std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace tolvane
